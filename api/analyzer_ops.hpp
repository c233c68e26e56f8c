// Operations of the traffic analyzer: the rows of a capture point, one
// frame's bytes and fields, display filters, statistics, flows, TCP
// streams and the pcap file.
#pragma once

#include "api/api.hpp"

namespace velicora::api {

Json opAnaRows(const Json&);
Json opAnaFind(const Json&);
Json opDissect(const Json&);
Json opFilter(const Json&);
Json opStats(const Json&);
Json opFlows(const Json&);
Json opFollow(const Json&);
Json opPcap(const Json&);
Json opAnaPoints(const Json&);
Json opAnaFields(const Json&);
Json opCapClear(const Json&);

}  // namespace velicora::api
