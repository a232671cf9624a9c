#pragma once
// The shared LAN state and every rule that reads or changes it: snapshot, sessions,
// authentication, join, login, logout, changes, collection, status and the state
// file's content. Pure functions over a `WifiState` and the current time, so that
// each rule is tested without a socket; the runtime calls them under its one lock.
// The rules work on typed accounts, invitations, sessions and tombstones
// (`state_records.hpp`) and on typed request bodies; JSON is read where it comes in
// (snapshot, state file, request body) and written where it goes out (answers,
// collection, state file).
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <set>
#include <string>
#include <string_view>
#include <vector>

#include "core/lan/attempt_limits.hpp"
#include "core/lan/json_util.hpp"
#include "core/lan/state_records.hpp"

namespace kovari::lan {

inline constexpr std::int64_t kSessionLifetimeMs = 86'400'000;  // 24 hours
inline constexpr std::int64_t kIdleLimitMs = 300'000;           // 5 minutes
inline constexpr std::size_t kAppliedOpsKept = 1000;
inline constexpr std::size_t kDeviceLabelMax = 80;

/** Module tables that collaborators may change. */
inline constexpr std::string_view kModuleTables[] = {"fiches_reparations", "baremes_electro", "stocks_composants",
                                                     "clients_fournisseurs", "caisse_electro"};

/**
 * One accepted change waiting until the owner's window confirms it stored it. Shared
 * and never changed once queued, its text made once: every save of the state file
 * writes the whole queue, and only copies pointers under the lock.
 */
struct QueuedChange {
  Json item;
  std::string text;  // the item as compact JSON
};
using ChangeQueue = std::vector<std::shared_ptr<const QueuedChange>>;

struct WifiState {
  std::string app_nom = "KOVARI";
  std::string app_version = "1.2.0";
  std::string identifiant_paquet = "com.kovari.app";
  Json structure = Json::object();  // the owner's organisation profile, handed on as it came
  std::vector<Account> accounts;
  std::vector<Invitation> invitations;
  /** The module tables' records stay JSON: their members are the registers', free-form. */
  Json tables = Json::object();  // table name -> array of records, ordered by name
  std::vector<Tombstone> tombstones;
  /** LAN sessions, revoked ones included. */
  std::vector<Session> sessions;
  /** Accepted changes, oldest first, until the owner confirms them (kept in the state file). */
  ChangeQueue mutation_queue;
  std::vector<std::string> applied_op_uuids;
  std::uint64_t revision = 1;
  std::string ip = "127.0.0.1";
  std::uint16_t port = 47820;
  /**
   * A collaborator changed an account / an invitation since the owner last confirmed
   * them. Each counter rises at every such change, so that a confirmation clears its
   * flag only when nothing changed after the collection it confirms.
   */
  bool accounts_changed = false;
  bool invitations_changed = false;
  std::uint64_t accounts_counter = 0;
  std::uint64_t invitations_counter = 0;
  /**
   * SHA-256 of the last snapshot text applied by `maj_snapshot_wifi`, and the revision it
   * left: the same text again, with the revision unmoved since, is nothing new.
   */
  std::string last_snapshot_digest;
  std::uint64_t last_snapshot_revision = 0;
  /** Failed joins and logins: in memory only, never in the state file. */
  AttemptLimits attempts;
};

/** What a route answers: a status, a JSON object, and whether the state file must be saved. */
struct Answer {
  int status = 200;
  Json body;
  bool save_state = false;
  /** The answer holds only once the save is on disk: a failed save answers `save_failed()` instead. */
  bool durable = false;
};
/** 503: the change could not be written to disk; the sender keeps it and sends it again. */
Answer save_failed();
Answer refusal(int status, std::string_view message);
/** 429, for a client address or identifier refused after too many failures. */
Answer too_many_attempts();

/** Current UTC time as "AAAA-MM-JJTHH:MM:SS.mmmZ". */
std::string iso_time_text(std::int64_t now_ms);

// --- sessions and status ---------------------------------------------------
bool is_active_session(const Session& session, std::int64_t now_ms);
/** A session as the owner's interface sees it: `token` holds the token's SHA-256, the handle used to revoke it. */
Json session_view(const Session& session);
Json active_sessions(const WifiState& state, std::int64_t now_ms);
Json status_record(const WifiState& state, bool running, std::int64_t now_ms);
/** Marks revoked every session whose token, or token hash, is `token`. */
void revoke_token(WifiState& state, std::string_view token);

// --- snapshot and changes (owner side) ------------------------------------
/**
 * Takes in the owner's snapshot. A snapshot byte-identical to the last one applied,
 * with nothing changed by collaborators since, changes nothing and keeps the revision.
 */
void apply_snapshot(WifiState& state, const Json& snapshot, std::string_view snapshot_text = {});
/**
 * Takes in what changed in the owner's data since its last snapshot: the parts besides
 * the tables, as in a snapshot, and per module table the records to put
 * (`"poser"`) and the ids to remove (`"retirer"`). The changes the owner has not
 * confirmed yet stay laid over the records it sends.
 */
void apply_snapshot_changes(WifiState& state, const Json& changes);
/**
 * The queue, oldest first, and the changed accounts / invitations with their counters.
 * Nothing is removed: the owner confirms what it stored (`confirm_changes`).
 */
Json collect_changes(const WifiState& state, std::int64_t now_ms);
/**
 * Drops the queued changes with these `op_uuid`s, and clears each changed-flag whose
 * counter still equals the one given (nothing: the flag is kept). Saves when something
 * changed; answers `ok`, `restantes` (the queue's length) and `revision`.
 */
Answer confirm_changes(WifiState& state, const std::set<std::string>& op_uuids, std::optional<std::uint64_t> accounts,
                       std::optional<std::uint64_t> invitations);

// --- state file content ----------------------------------------------------
/** What one save writes: the members as JSON, and the queue's items as their texts. */
struct StateFileContent {
  Json members;
  ChangeQueue queue;
  /** The file's bytes: one compact object, keys ascending, the queue last. */
  std::string text() const;
};
inline constexpr std::string_view kQueueMember = "unconfirmed_mutations";
StateFileContent state_file_content(const WifiState& state);
/**
 * Takes in a state file read at start: live sessions, applied operations, a revision
 * past any the last run answered (see `kRevisionsPerRun`), and what the owner has not confirmed (queue, changed
 * accounts and invitations, counters; each only when the file has it). The queue is replayed on the tables, so that
 * collaborators see it.
 */
void load_state_file_content(WifiState& state, const Json& file, std::int64_t now_ms);
/**
 * Pushes raise the revision without writing the state file, so a run may answer
 * revisions past the one saved. The next run starts this far beyond the saved one:
 * a collaborator never reads a number again with other data behind it.
 */
inline constexpr std::uint64_t kRevisionsPerRun = std::uint64_t{1} << 32;

// --- routes ------------------------------------------------------------------
Answer server_info(const WifiState& state);
Answer salt_lookup(const WifiState& state, std::string_view identifiant);
/**
 * `client` is the sender's address. An address with too many failed codes is refused
 * for a while; too many failures from all addresses void every usable invitation.
 */
Answer join(WifiState& state, const Json& body, std::int64_t now_ms, std::string_view client);
/**
 * `make_token` gives a fresh session token (nothing when no random source is available).
 * An identifier with too many wrong PINs or passwords is refused for a while.
 */
Answer login(WifiState& state, const Json& body, std::int64_t now_ms,
             const std::function<std::optional<std::string>()>& make_token);
Answer logout(WifiState& state, std::string_view token);
Answer snapshot_for(WifiState& state, std::string_view token, std::int64_t now_ms);
Answer mutate(WifiState& state, std::string_view token, const Json& body, std::int64_t now_ms);

/** The authenticated session: its index in `sessions` and a copy of its account; or a 401 refusal. */
struct Authenticated {
  std::optional<std::size_t> session;
  Account account;
  Answer refused;
};
Authenticated authenticate(WifiState& state, std::string_view token, std::int64_t now_ms);

/** The account without `sel_hex`, `pin_hash_hex` and `mot_de_passe_hash_hex`. */
Json public_account(const Account& account);

}  // namespace kovari::lan
