/*
 * Empty bodies: nothing is sent and no callback runs.
 */
#include "engine/services/mail.hpp"
namespace velicora::engine {
void mailRelay(Device&, const SmtpRequest&, const std::string&) {}
void mailSend(Device&, const MailOut&, MailCb) {}
void mailFetch(Device&, MailCb) {}
}
