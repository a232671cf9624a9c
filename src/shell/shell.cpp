/*
 * Holds the backend-independent parts of the shell: run and bring_to_front forward to the
 * backend's virtual implementations, and build_app_context fills the AppContext that run later
 * takes. The only check run itself makes is that the context names an asset set.
 */
#include "shell/shell.hpp"

#include "core/app_config.hpp"

namespace kovari::shell {

Result<void> Shell::run(const AppContext& context, const CommandDispatcher& commands) {
  if (!context.assets) return Error{"aucun fichier d'interface embarqué"};
  return run_impl(context, commands);
}

void Shell::bring_to_front(const std::string& activation_token) { bring_to_front_impl(activation_token); }

std::filesystem::path program_data_dir(const std::filesystem::path& local_data) {
  return local_data / std::string(config::kIdentifier);
}

Result<AppContext> build_app_context(const assets::AssetSet& assets, const std::filesystem::path& local_data,
                                     const std::filesystem::path& cache) {
  // The start page is read here only to prove that it exists and decodes, so the program fails
  // before any window opens; the bytes read are dropped.
  if (!assets.read(config::kStartPage)) return Error{"the embedded start page is missing or cannot be decoded"};
  AppContext context;
  context.assets = &assets;
  context.content_security_policy = std::string(config::kContentSecurityPolicy);
  context.web_data_dir = program_data_dir(local_data) / "webview";
  context.web_cache_dir = cache / std::string(config::kIdentifier);
  // A missing icon is no error: icon_png stays empty.
  if (auto icon = assets.read("/icon-256.png")) context.icon_png = std::move(icon->bytes);
  return context;
}

}  // namespace kovari::shell
