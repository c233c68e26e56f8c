// Operations of the table editor: annotations, groups, moving, aligning,
// duplicating, arranging, the cable tool, the PDU dialog and the example.
#pragma once

#include "api/api.hpp"
#include "engine/diagnose.hpp"

namespace velicora::api {

Json opEditorInfo(const Json&);
Json opExample(const Json&);
Json opHasWork(const Json&);
Json opNotes(const Json&);
Json opNoteAdd(const Json&);
Json opNoteSet(const Json&);
Json opNoteRemove(const Json&);
Json opNoteDup(const Json&);
Json opNoteRotate(const Json&);
Json opGroupItems(const Json&);
Json opGroupSel(const Json&);
Json opGroupMake(const Json&);
Json opGroupDelete(const Json&);
Json opDragSet(const Json&);
Json opPlaceItems(const Json&);
Json opAlign(const Json&);
Json opDuplicate(const Json&);
Json opRemoveItems(const Json&);
Json opTidy(const Json&);
Json opTidyUndo(const Json&);
Json opPortMenu(const Json&);
Json opCableFirst(const Json&);
Json opCable(const Json&);
Json opLinkInfo(const Json&);
Json opLinkCross(const Json&);
Json opTableInfo(const Json&);
// One device's entry of `tableInfo` (first address, lamp) and one link's
// (short port names, port lamps).
Json tableDev(const engine::Device& d, const engine::AddrOwners& owners);
Json tableLink(const engine::Link& l);
Json opIfaces(const Json&);
Json opPdu(const Json&);

}  // namespace velicora::api
