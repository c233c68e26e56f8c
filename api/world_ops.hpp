// Operations on the world: devices, links, power, clock, log and captures.
#pragma once

#include "api/api.hpp"

#include "engine/catalogue.hpp"

namespace velicora::engine {
struct Device;
struct Frame;
struct Link;
}

namespace velicora::api {

Json opReset(const Json&);
Json opCatalogue(const Json&);
Json opAddDevice(const Json&);
Json opRemoveDevice(const Json&);
Json opConnect(const Json&);
Json opRemoveLink(const Json&);
Json opRename(const Json&);
Json opPower(const Json&);
Json opDevice(const Json&);
Json opDevices(const Json&);
Json opLinks(const Json&);
Json opAdvance(const Json&);
Json opStepTarget(const Json&);
Json opEvents(const Json&);
Json opCaptures(const Json&);
Json opFlights(const Json&);
Json opSpec(const Json&);
Json opHw(const Json&);
Json opPlaceForm(const Json&);
Json opAddPort(const Json&);
Json opRemovePort(const Json&);
Json opOptions(const Json&);

// The device named by the request's `key` (default "id"), or a refusal.
engine::Device& deviceArg(const Json& req, const char* key = "id");
Json frameJson(const engine::Frame& fr);
// The records the table draws: a device's summary, a link as saved.
Json deviceSummary(const engine::Device& d);
Json linkJson(const engine::Link& l);
// The entries of a choice form with their choices and current values, for dialogs and panels.
Json specFormJson(const std::vector<engine::SpecEntry>& entries, const engine::SpecValues& values);

}  // namespace velicora::api
