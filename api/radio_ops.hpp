// Operations of the wireless layer: what a station sees, the settings of
// transmitters and stations, airplane mode, the signal badge, the RADIUS
// service, and the coverage the table draws.
#pragma once

#include "api/api.hpp"

namespace velicora::engine {
struct Device;
}

namespace velicora::api {

Json opRadioScan(const Json&);
Json opRadioInfo(const Json&);
Json opWifiForm(const Json&);
Json opCellForm(const Json&);
Json opStaWifiForm(const Json&);
Json opStaCellForm(const Json&);
Json opAirplane(const Json&);
Json opRadioBadge(const Json&);
Json opRaddForm(const Json&);
Json opCoverage(const Json&);

// What `device` adds about radios: attachment and signal of each station
// radio, the attached stations of a transmitter.
void radioDeviceJson(const engine::Device& d, Json& j);

}  // namespace velicora::api
