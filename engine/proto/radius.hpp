// The RADIUS message on the wire, as the access point and the
// authentication server exchange it for 802.1X (the behaviour is
// engine/radio.hpp).
#pragma once

#include <nlohmann/json.hpp>
#include <optional>

#include "engine/proto/field.hpp"

namespace velicora::engine {

struct IpPacket;

enum class RadCode : uint8_t { request, accept, reject, challenge };
inline constexpr ValueName kRadCodes[] = {{1, "Access-Request", "Access-Request"},
                                          {2, "Access-Accept", "Access-Accept"},
                                          {3, "Access-Reject", "Access-Reject"},
                                          {11, "Access-Challenge", "Access-Challenge"}};

// The EAP step a request carries.
enum class RadEap : uint8_t { none, identity, password, rifiuto };
inline constexpr ValueName kRadEaps[] = {
    {0, "", ""}, {1, "identity", "identità"}, {4, "password", "password"}, {2, "rifiuto", "rifiuto del certificato"}};

struct RadiusMsg {
  RadCode code = RadCode::request;
  int id = 0;
  std::string nas;   // the access point's name
  std::string sta;   // the station's name
  std::string user;  // lower case
  std::string auth;  // tag of the shared secret and the id
  RadEap eap = RadEap::none;
  std::string proof;  // tag of the password and the id
  // In answers.
  nlohmann::ordered_json cert;  // the server's certificate, with the challenge
  std::string msg;
  std::string r2;
  bool operator==(const RadiusMsg&) const = default;
};

inline constexpr ProtoName kRadiusName{"RADIUS", "radius", "Remote Authentication Dial-In User Service"};
enum class RadF : uint8_t { code, id, nas, sta, user, auth, eap, msg };
std::span<const WireField<RadiusMsg>> radiusFields();
constexpr int kRadiusSize = 140;

std::string radiusSumm(const IpPacket& p, const RadiusMsg& m);
void radiusRows(const RadiusMsg& m, PduRows& rows);

}  // namespace velicora::engine
