/*
 * Keeps a name-to-handler map and runs a command by name: the argument text is parsed as a JSON
 * object, the handler is called, and any exception it throws becomes an error text. The args
 * readers each take one typed member out of that object and fail with a French message naming the
 * argument and the expected kind.
 */
#include "core/commands/dispatcher.hpp"

#include <stdexcept>

namespace kovari {

void CommandDispatcher::add(std::string name, Handler handler) {
  // An empty std::function would only throw bad_function_call once called; refusing it here
  // surfaces the mistake at registration.
  if (!handler) throw std::logic_error("empty handler for native command " + name);
  // emplace leaves the map untouched when the name exists; inserted is then false and it points at
  // the earlier entry.
  auto [it, inserted] = handlers_.emplace(std::move(name), std::move(handler));
  if (!inserted) throw std::logic_error("native command registered twice: " + it->first);
}

bool CommandDispatcher::has(std::string_view name) const { return handlers_.find(name) != handlers_.end(); }

Result<Json> CommandDispatcher::dispatch(std::string_view name, std::string_view args_json) const {
  auto it = handlers_.find(name);
  if (it == handlers_.end()) return Error{"Commande inconnue : " + std::string(name)};
  // Empty text counts as an empty object; with exceptions disabled, malformed JSON gives a
  // discarded value instead of throwing, which keeps dispatch from throwing.
  Json args = args_json.empty() ? Json::object() : Json::parse(args_json, nullptr, /*allow_exceptions=*/false);
  // Arrays, strings and numbers are refused too, so every handler receives an object.
  if (args.is_discarded() || !args.is_object()) return Error{"Arguments invalides : un objet JSON est attendu."};
  try {
    return it->second(args);
  } catch (const std::exception& e) {
    return Error{std::string("Erreur interne : ") + e.what()};
  } catch (...) {
    return Error{"Erreur interne inconnue."};
  }
}

namespace args {

namespace {
Error invalid(const char* name, const char* expected) {
  return Error{std::string("Argument invalide « ") + name + " » : " + expected + " attendu."};
}
}  // namespace

Result<std::string> text(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_string()) return invalid(name, "texte");
  return it->get<std::string>();
}

Result<bool> boolean(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_boolean()) return invalid(name, "booléen");
  return it->get<bool>();
}

Result<unsigned> port(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end()) return invalid(name, "nombre entier de 0 à 65535");
  // Parsed non-negative integers are unsigned and negatives are signed, so both kinds are checked:
  // 8080 passes the first test, -1 fails the second's lower bound, 70000 fails both and 1.5 is
  // neither.
  if (it->is_number_unsigned() && it->get<std::uint64_t>() <= 65535)
    return static_cast<unsigned>(it->get<std::uint64_t>());
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0 && it->get<std::int64_t>() <= 65535)
    return static_cast<unsigned>(it->get<std::int64_t>());
  return invalid(name, "nombre entier de 0 à 65535");
}

Result<std::vector<std::string>> text_list(const Json& args, const char* name) {
  auto it = args.find(name);
  if (it == args.end() || !it->is_array()) return invalid(name, "tableau de textes");
  std::vector<std::string> out;
  out.reserve(it->size());
  for (const auto& item : *it) {
    // One non-text item rejects the whole list; no partial list is returned.
    if (!item.is_string()) return invalid(name, "tableau de textes");
    out.push_back(item.get<std::string>());
  }
  return out;
}

Result<std::optional<std::uint64_t>> optional_counter(const Json& args, const char* name) {
  auto it = args.find(name);
  // Absent and explicit null both mean no value; 0 is kept as a value.
  if (it == args.end() || it->is_null()) return std::optional<std::uint64_t>();
  if (it->is_number_unsigned()) return std::optional<std::uint64_t>(it->get<std::uint64_t>());
  // Unsigned numbers already returned above, so this branch handles signed values that are zero or
  // more.
  if (it->is_number_integer() && it->get<std::int64_t>() >= 0)
    return std::optional<std::uint64_t>(static_cast<std::uint64_t>(it->get<std::int64_t>()));
  return invalid(name, "nombre entier positif ou null");
}

}  // namespace args
}  // namespace kovari
