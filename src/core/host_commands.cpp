#include "core/host_commands.hpp"

#include "core/commands/file_commands.hpp"

namespace kovari {

void register_host_commands(CommandDispatcher& dispatcher, HostContext& context) {
  register_file_commands(dispatcher, context.env);
}

}  // namespace kovari
