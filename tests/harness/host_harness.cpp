// Test program, never shipped: runs the host's native command dispatcher without
// a window. One JSON object per input line, {"command": "<name>", "args": {...}};
// one output line per call, {"ok":true,"result":...} or {"ok":false,"error":"..."}.
#include <iostream>
#include <string>

#include "core/host_commands.hpp"
#include "platform/platform.hpp"

int main() {
  std::ios::sync_with_stdio(false);
  kovari::HostContext host{kovari::platform::system_environment()};
  kovari::CommandDispatcher commands;
  kovari::register_host_commands(commands, host);

  std::string line;
  while (std::getline(std::cin, line)) {
    if (line.find_first_not_of(" \t\r") == std::string::npos) continue;
    kovari::Json out;
    kovari::Json call = kovari::Json::parse(line, nullptr, false);
    if (call.is_discarded() || !call.is_object() || !call.contains("command") || !call["command"].is_string()) {
      out = {{"ok", false}, {"error", "Ligne invalide : {\"command\": ..., \"args\": {...}} attendu."}};
    } else {
      kovari::Json args = call.contains("args") ? call["args"] : kovari::Json::object();
      auto result = commands.dispatch(call["command"].get<std::string>(), args.dump());
      if (result)
        out = {{"ok", true}, {"result", result.value()}};
      else
        out = {{"ok", false}, {"error", result.error()}};
    }
    std::cout << out.dump(-1, ' ', false, kovari::Json::error_handler_t::replace) << '\n' << std::flush;
  }
  return 0;
}
