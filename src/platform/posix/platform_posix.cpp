/*
 * Fills the host environment on Linux: environment variables through getenv, the temporary folder
 * with /tmp as a fallback, files and links opened by the desktop's default application through
 * GIO, and printers reached through the printing functions. It also runs a task on a new thread
 * with a chosen stack size and blocks until the task ends. GLib's errors and strings are freed by
 * unique_ptr deleters, so every early return releases them.
 */
#include <gio/gio.h>
#include <pthread.h>

#include <cstdlib>
#include <memory>

#include "platform/platform.hpp"
#include "platform/printing.hpp"

namespace kovari::platform {

namespace {

struct GErrorFree {
  // GError must be released with g_error_free, not delete.
  void operator()(GError* e) const { g_error_free(e); }
};
struct GFree {
  void operator()(char* p) const { g_free(p); }
};

// GIO hands the link to the desktop's default handler as one argument: no shell
// ever parses it, so "&" or "|" in a link cannot start anything else.
Result<void> launch_uri(const char* uri) {
  GError* raw = nullptr;
  // On success GIO leaves `raw` null; on failure it fills it in, and the unique_ptr below frees
  // it.
  if (g_app_info_launch_default_for_uri(uri, nullptr, &raw)) return {};
  std::unique_ptr<GError, GErrorFree> error(raw);
  // The fallback text covers a failure that came with no GError.
  return Error{error ? error->message : "erreur inconnue"};
}

}  // namespace

HostEnvironment system_environment() {
  HostEnvironment env;
  // The value is copied, so later changes to the environment do not alter a returned string. An
  // unset variable gives nullopt.
  env.getenv = [](const char* name) -> std::optional<std::string> {
    const char* v = std::getenv(name);
    if (!v) return std::nullopt;
    return std::string(v);
  };
  std::error_code ec;
  env.temp_dir = std::filesystem::temp_directory_path(ec);
  // The error_code overload reports a failure, such as TMPDIR naming something that is not a
  // folder, instead of throwing.
  if (ec) env.temp_dir = "/tmp";
  env.open_file = [](const std::filesystem::path& file) -> Result<void> {
    GError* raw = nullptr;
    std::unique_ptr<char, GFree> uri(g_filename_to_uri(file.c_str(), nullptr, &raw));
    std::unique_ptr<GError, GErrorFree> error(raw);
    if (!uri) return Error{error ? error->message : "chemin invalide"};
    return launch_uri(uri.get());
  };
  env.open_uri = [](const std::string& uri) { return launch_uri(uri.c_str()); };
  env.list_printers = [] { return list_printers(); };
  env.print_raw = [](const std::string& printer, std::string_view bytes, const std::string& title) {
    return print_raw(printer, bytes, title);
  };
  return env;
}

bool run_on_thread_with_stack(std::size_t stack_bytes, void (*task)(void*), void* argument) {
  struct Call {
    void (*task)(void*);
    void* argument;
  } call{task, argument};
  pthread_attr_t attr;
  if (pthread_attr_init(&attr) != 0) return false;
  pthread_t thread;
  // The && short-circuits: if the stack size is refused, no thread is created and false is
  // returned.
  bool ok = pthread_attr_setstacksize(&attr, stack_bytes) == 0 && pthread_create(
                                                                      &thread, &attr,
                                                                      [](void* p) -> void* {
                                                                        auto* c = static_cast<Call*>(p);
                                                                        try {
                                                                          c->task(c->argument);
                                                                        } catch (...) {
                                                                          // Nothing may leave a thread's entry point;
                                                                          // the task reports its own failures.
                                                                        }
                                                                        return nullptr;
                                                                      },
                                                                      &call) == 0;
  pthread_attr_destroy(&attr);
  // The result says only whether the thread ran; how the task went, it reports itself.
  if (ok) pthread_join(thread, nullptr);
  return ok;
}

}  // namespace kovari::platform
