#pragma once
// One table of native commands, shared by the window's bridge and the test harness:
// command name + JSON text of arguments -> JSON result or French error text.
#include <nlohmann/json.hpp>

#include <functional>
#include <cstdint>
#include <map>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

#include "core/result.hpp"

namespace kovari {

using Json = nlohmann::json;

class CommandDispatcher {
 public:
  /** A handler receives the argument object; its result is any JSON value (null = nothing). */
  using Handler = std::function<Result<Json>(const Json& args)>;

  /** Registers a command; a second registration of the same name is a programming error (throws). */
  void add(std::string name, Handler handler);
  bool has(std::string_view name) const;

  /** Runs one command. Never throws: every failure becomes the error text. */
  Result<Json> dispatch(std::string_view name, std::string_view args_json) const;

 private:
  std::map<std::string, Handler, std::less<>> handlers_;
};

/** Argument readers: a missing argument or one of the wrong type is refused before the command runs. */
namespace args {
Result<std::string> text(const Json& args, const char* name);
Result<bool> boolean(const Json& args, const char* name);
/** A whole number from 0 to 65 535. */
Result<unsigned> port(const Json& args, const char* name);
/** An array of texts. */
Result<std::vector<std::string>> text_list(const Json& args, const char* name);
/** A non-negative whole number, or nothing when the argument is absent or null. */
Result<std::optional<std::uint64_t>> optional_counter(const Json& args, const char* name);
}  // namespace args

}  // namespace kovari
