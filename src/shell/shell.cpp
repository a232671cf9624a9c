#include "shell/shell.hpp"

#include "core/app_config.hpp"

namespace kovari::shell {

Result<void> Shell::run(const AppContext& context, const CommandDispatcher& commands) {
  if (!context.assets) return Error{"aucun fichier d'interface embarqué"};
  return run_impl(context, commands);
}

void Shell::bring_to_front(const std::string& activation_token) { bring_to_front_impl(activation_token); }

BridgeReply answer_bridge_message(std::string_view text, const CommandDispatcher& commands) {
  Json envelope = Json::parse(text, nullptr, false);
  if (envelope.is_discarded() || !envelope.is_object()) return {false, kInvalidBridgeMessage};
  auto command = envelope.find("command");
  if (command == envelope.end() || !command->is_string()) return {false, kInvalidBridgeMessage};
  std::string args = "{}";
  if (auto given = envelope.find("argsJson"); given != envelope.end()) {
    if (!given->is_string()) return {false, kInvalidBridgeMessage};
    args = given->get<std::string>();
  }
  auto result = commands.dispatch(command->get<std::string>(), args);
  if (!result) return {false, result.error()};
  return {true, result.value().dump(-1, ' ', false, Json::error_handler_t::replace)};
}

std::filesystem::path program_data_dir(const std::filesystem::path& local_data) {
  return local_data / std::string(config::kIdentifier);
}

Result<AppContext> build_app_context(const assets::AssetSet& assets, const std::filesystem::path& local_data,
                                     const std::filesystem::path& cache) {
  if (!assets.read(config::kStartPage)) return Error{"the embedded start page is missing or cannot be decoded"};
  AppContext context;
  context.assets = &assets;
  context.content_security_policy = std::string(config::kContentSecurityPolicy);
  context.web_data_dir = program_data_dir(local_data) / "webview";
  context.web_cache_dir = cache / std::string(config::kIdentifier);
  if (auto icon = assets.read("/icon-256.png")) context.icon_png = std::move(icon->bytes);
  return context;
}

}  // namespace kovari::shell
