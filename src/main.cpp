// KOVARI Trelix: the desktop host. Start-up only; everything else lives in core/,
// platform/ and shell/.
#include <filesystem>
#include <iostream>
#include <optional>

#include "core/assets/asset_set.hpp"
#include "core/host_commands.hpp"
#include "platform/platform.hpp"
#include "platform/single_instance.hpp"
#include "shell/shell.hpp"

namespace {

struct ContextBuild {
  const kovari::HostEnvironment* env = nullptr;
  std::filesystem::path data_dir;
  std::optional<kovari::Result<kovari::shell::AppContext>> result;
};

void build_context(void* p) {
  auto* build = static_cast<ContextBuild*>(p);
  try {
    build->result.emplace(
        kovari::shell::build_app_context(kovari::assets::embedded(), build->data_dir, kovari::cache_dir(*build->env)));
  } catch (const std::exception& e) {
    build->result.emplace(kovari::Error{e.what()});
  } catch (...) {
    build->result.reset();
  }
}

}  // namespace

int main() {
  // 1–2. Application state and the native command handler.
  kovari::HostContext host{kovari::platform::system_environment()};
  kovari::CommandDispatcher commands;
  kovari::register_host_commands(commands, host);

  // The web view keeps every record under the user's data folder: without one there
  // is nowhere safe to keep them, and the program does not start.
  auto data_dir = kovari::local_data_dir(host.env);
  if (!data_dir) {
    std::cerr << "Erreur au démarrage de l'application KOVARI : aucun dossier de données utilisateur "
                 "(HOME ou XDG_DATA_HOME doit désigner un chemin absolu)."
              << std::endl;
    return 1;
  }

  // One program per user's data folder: a later start brings the running program's
  // window forward and stops before it opens anything.
  auto shell = kovari::shell::create_shell();
  auto instance = kovari::platform::claim_single_instance(
      kovari::shell::program_data_dir(*data_dir),
      [&shell](const std::string& activation_token) { shell->bring_to_front(activation_token); });
  switch (instance.outcome) {
    case kovari::platform::InstanceClaim::Outcome::first:
      break;
    case kovari::platform::InstanceClaim::Outcome::handed_over:
      return 0;
    case kovari::platform::InstanceClaim::Outcome::failed:
      std::cerr << "Erreur au démarrage de l'application KOVARI : " << instance.error << std::endl;
      kovari::shell::show_start_error(instance.error);
      return 1;
  }

  // 3. The application context, built on a thread with a large stack.
  ContextBuild build{&host.env, *data_dir, std::nullopt};
  if (!kovari::platform::run_on_thread_with_stack(8u << 20, build_context, &build)) {
    std::cerr << "unable to create thread with 8MiB stack" << std::endl;
    return 1;
  }
  if (!build.result || !build.result->ok()) {
    std::cerr << "the generated application context failed during creation"
              << (build.result ? ": " + build.result->error() : std::string()) << std::endl;
    return 1;
  }

  // 4–5. The window and its event loop, until the window closes.
  auto ran = shell->run(build.result->value(), commands);
  if (!ran) {
    std::cerr << "Erreur au démarrage de l'application KOVARI : " << ran.error() << std::endl;
    return 1;
  }
  return 0;
}
