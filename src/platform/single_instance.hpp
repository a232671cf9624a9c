#pragma once
// One running program per data folder. The first start holds a lock that belongs to
// the folder for the life of its process (the system drops it when the process
// ends, however it ends) and listens for later starts; a later start asks the
// running one to bring its window forward, and stops without opening the data.
#include <filesystem>
#include <functional>
#include <memory>
#include <string>

namespace kovari::platform {

/** Held by the running program; destroying it stops listening and frees the folder. */
class InstanceGuard {
 public:
  virtual ~InstanceGuard() = default;
};

/**
 * Called on a thread of the guard's own each time a later start asks for the
 * window. `activation_token` is the desktop's token for that start (its startup
 * notification id, printable ASCII), empty when it gave none.
 */
using ActivateRequest = std::function<void(const std::string& activation_token)>;

struct InstanceClaim {
  enum class Outcome {
    first,        // this process holds the folder: go on and open the window
    handed_over,  // another process holds it and has been asked for its window: stop (status 0)
    failed,       // the folder is held by a process that does not answer, or cannot be locked: stop
  };
  Outcome outcome = Outcome::failed;
  std::unique_ptr<InstanceGuard> guard;  // only with `first`
  std::string error;                     // only with `failed`: a French text for the user
};

/**
 * Claims `data_folder` (created when missing) for this process. `on_activate` is
 * kept by the guard and must stay callable for its whole life.
 */
InstanceClaim claim_single_instance(const std::filesystem::path& data_folder, ActivateRequest on_activate);

}  // namespace kovari::platform
