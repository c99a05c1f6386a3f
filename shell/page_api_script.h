// The script that gives the page window.PageAPI, one source for every
// shell: the calls, their ids and promises, and notices turned into
// "pageapi-<name>" events. Only the transport differs per shell; it is a
// script function expression (settle, notify) => post that wires the
// shell's channel: post(messageText) sends one bridge message (and may
// return a promise that rejects when it could not be sent), settle(reply)
// takes a reply literal [id, ok, value], notify(notice) a notice literal
// [name, value].
#pragma once

#include "shell/bridge.h"

#include <string>
#include <string_view>

namespace kartavel::shell {

std::string page_api_script(const OperationTable& extra, std::string_view transport);

}  // namespace kartavel::shell
