// What the page's store and driver ask: the table's records by id and which
// of them changed, the driver's step through time, the resize of a note, the
// quick ping.
#pragma once

#include <set>

#include "api/api.hpp"

namespace velicora::api {

// The records that differ from the last look: devices (summary, first
// address, lamp), links (ends, medium, port names and lamps) and notes,
// added, changed or gone. The first look after `recordsForget` names all.
struct Changed {
  std::set<int> devs, links, notes;
};
Changed recordsChanged();
void recordsForget();

Json opRecords(const Json&);
// `advance` with `elapsed`: one display frame of the driver, with the time
// controls as they stand (`running`, `speed`, `stepTo`, `stepSpan`).
Json driveFrame(const Json&);
Json opStepPlan(const Json&);
Json opNoteResize(const Json&);
Json opQuickPing(const Json&);
Json opQuickPingDone(const Json&);

}  // namespace velicora::api
