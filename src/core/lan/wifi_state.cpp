/*
 * Keeps the LAN server's shared state: sessions, the owner's snapshot tables, the queue of
 * collaborator changes waiting for the owner, and the counters that say what the owner has stored.
 * The owner pushes data in through `apply_snapshot` or `apply_snapshot_changes`, pulls pending
 * work with `collect_changes`, and releases it with `confirm_changes`. Collaborators go through
 * `join`, `login`, `authenticate`, `snapshot_for` and `mutate`, each of which returns an `Answer`
 * whose `save_state` flag asks the caller to write the state file. Unconfirmed queue items are
 * replayed over every new snapshot, so collaborators keep seeing their accepted changes until the
 * owner confirms them.
 */
#include "core/lan/wifi_state.hpp"

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <ctime>

#include "core/lan/text.hpp"
#include "core/lan/tokens.hpp"

namespace kovari::lan {

namespace {

// False when the key is absent or holds a non-string, so a record without a text `id` never
// matches any id, the empty one included.
bool text_equals(const Json& object, std::string_view key, std::string_view expected) {
  const Json* v = member(object, key);
  return v && v->is_string() && v->get_ref<const std::string&>() == expected;
}

/** An element of the owner's lists that is an object (what is not stays as it came, and matches nothing). */
template <typename Record>
bool is_object_element(const Record& record) {
  // Records keep their raw JSON in `extra`; a list element that was not an object is carried along
  // unchanged but skipped by every lookup that checks this.
  return record.extra.is_object();
}

// Linear scan that returns the first account with that id, or null when none has it.
Account* find_account_by_id(WifiState& state, std::string_view id) {
  for (auto& account : state.accounts)
    if (text_is(account.id, id)) return &account;
  return nullptr;
}

// `lowered` must already be lower-cased; only the stored identifier is lowered here, so a caller
// passing "Alice" would match nothing.
Account* find_account_by_identifiant(WifiState& state, std::string_view lowered) {
  for (auto& account : state.accounts)
    if (is_object_element(account) && to_lower(text_or_empty(account.identifier)) == lowered) return &account;
  return nullptr;
}

// Reuses the mutable overload; the cast is only to share the loop, and the result is handed back
// as const.
const Account* find_account_by_identifiant(const WifiState& state, std::string_view lowered) {
  return find_account_by_identifiant(const_cast<WifiState&>(state), lowered);
}

// An account with no role or an empty role counts as "operateur", which `rights_of` maps to write
// rights without delete.
std::string role_or_operateur(const Account& account) {
  const std::string& role = text_or_empty(account.role);
  return role.empty() ? "operateur" : role;
}

// An absent or empty password hash means the account has none, so `check_login` then skips the
// password check.
bool has_password(const Account& account) { return !text_or_empty(account.password_hash_hex).empty(); }

/** A session's token hash matches a presented token. */
bool session_matches_token(const Session& session, std::string_view token_hash) {
  // A session with no stored hash never matches, so an empty presented hash cannot log into a
  // hashless session.
  const std::string& stored = text_or_empty(session.token_sha256);
  return !stored.empty() && constant_time_equal(stored, token_hash);
}

// Anything other than an array is left alone; every element whose text `id` equals `id` is
// removed, duplicates included.
void remove_records_with_id(Json& array, std::string_view id) {
  if (!array.is_array()) return;
  auto& items = array.get_ref<Json::array_t&>();
  items.erase(std::remove_if(items.begin(), items.end(), [&](const Json& r) { return text_equals(r, "id", id); }),
              items.end());
}

// Drops every tombstone for that table and id, so a later delete can push exactly one fresh
// tombstone.
void remove_tombstones(std::vector<Tombstone>& tombstones, std::string_view table, std::string_view id) {
  std::erase_if(tombstones, [&](const Tombstone& t) { return text_is(t.table, table) && text_is(t.id, id); });
}

/** Replaces the element with the record's id, or appends the record. */
void put_record(Json& array, const Json& record) {
  // A record without a text id gives "", which matches no element (ids must be strings to compare)
  // and is therefore appended.
  std::string id = text_member(record, "id");
  for (auto& element : array) {
    // Only the first element with the id is replaced; later duplicates stay as they were.
    if (text_equals(element, "id", id)) {
      element = record;
      return;
    }
  }
  array.push_back(record);
}

// Membership in the fixed `kModuleTables` list; this is what keeps collaborators and owner diffs
// away from other tables.
bool is_module_table(std::string_view table) {
  return std::find(std::begin(kModuleTables), std::end(kModuleTables), table) != std::end(kModuleTables);
}

// Each change raises the counter, so a confirmation quoting an older counter can tell it missed
// this change.
void mark_accounts_changed(WifiState& state) {
  state.accounts_changed = true;
  ++state.accounts_counter;
}

// Same pairing as for accounts: the flag says the owner must store the invitations, the counter
// dates the latest change.
void mark_invitations_changed(WifiState& state) {
  state.invitations_changed = true;
  ++state.invitations_counter;
}

// The compact text is computed once here and reused by `StateFileContent::text`, so each save does
// not re-serialize every queued item.
void enqueue(WifiState& state, Json item) {
  auto change = std::make_shared<QueuedChange>();
  change->text = dump_compact(item);
  change->item = std::move(item);
  state.mutation_queue.push_back(std::move(change));
}

/** Replays the queue, oldest first, on a copy of the tables. */
void replay_queue(const ChangeQueue& queue, Json& tables) {
  // Applying in queue order means a later upsert or delete of the same id wins, as it did when
  // accepted.
  for (const auto& change : queue) {
    const Json& item = change->item;
    std::string table = text_member(item, "table");
    // A table named only by the queue is created empty so its queued upserts still show; a table
    // that exists but is not an array is skipped.
    if (!tables.contains(table)) tables[table] = Json::array();
    Json& array = tables[table];
    if (!array.is_array()) continue;
    std::string type = text_member(item, "type");
    if (type == "upsert") {
      if (const Json* record = member(item, "record"); record && record->is_object()) put_record(array, *record);
    } else if (type == "delete") {
      remove_records_with_id(array, text_member(item, "id"));
    }
  }
}

/** The version of a held record, read one way: its `version_enregistrement`, else 1. */
std::int64_t held_version_of(const Json& held) {
  // A missing, negative or non-integer version reads as 1, the version given to a record the
  // server creates.
  return non_negative_whole(member(held, "version_enregistrement")).value_or(1);
}

/**
 * Tags a queue item with the record the server held when it accepted the change:
 * its `op_uuid` and version, so that the owner sees what the change was based on.
 */
void tag_base(Json& item, const Json* held) {
  // A change on a record the server did not hold carries no base members at all.
  if (!held) return;
  if (std::string op = text_member(*held, "op_uuid"); !op.empty()) item["base_op_uuid"] = op;
  item["base_version"] = held_version_of(*held);
}

/** Roles that may write; every other value is read-only, as on the devices themselves. */
enum class Rights { read_only, write, write_delete };
// Only these three exact strings grant writing; any other role, including "lecteur" and the empty
// text, is read-only.
Rights rights_of(std::string_view role) {
  if (role == "proprietaire" || role == "gestionnaire") return Rights::write_delete;
  if (role == "operateur") return Rights::write;
  return Rights::read_only;
}

}  // namespace

// Every refusal has the same body shape, `{"erreur":message,"ok":false}`, with `save_state` left
// at its default.
Answer refusal(int status, std::string_view message) {
  Answer a;
  a.status = status;
  a.body = Json::object({{"erreur", std::string(message)}, {"ok", false}});
  return a;
}

// Status 503 tells the collaborator's device the change was not kept and should be sent again.
Answer save_failed() {
  return refusal(503, "Enregistrement impossible sur l'appareil maître : la modification sera renvoyée.");
}

Answer too_many_attempts() { return refusal(429, "Trop de tentatives. Réessayez dans quelques minutes."); }

// Formats UTC milliseconds as ISO 8601 with milliseconds and a trailing Z.
std::string iso_time_text(std::int64_t now_ms) {
  std::int64_t secs = now_ms / 1000;
  int millis = static_cast<int>(now_ms % 1000);
  // C++ division truncates toward zero, so a negative time needs this borrow: -1 ms gives secs 0
  // and millis -1, corrected to secs -1 and millis 999, that is 1969-12-31T23:59:59.999Z.
  if (millis < 0) {
    millis += 1000;
    --secs;
  }
  std::time_t t = static_cast<std::time_t>(secs);
  std::tm tm{};
  // `gmtime_r` writes into the local `tm`, so no static buffer is shared between threads.
  gmtime_r(&t, &tm);
  char buf[64];
  std::snprintf(buf, sizeof buf, "%04d-%02d-%02dT%02d:%02d:%02d.%03dZ", tm.tm_year + 1900, tm.tm_mon + 1, tm.tm_mday,
                tm.tm_hour, tm.tm_min, tm.tm_sec, millis);
  return buf;
}

// --- sessions and status ---------------------------------------------------

namespace {
// A session that never recorded activity counts as idle since the epoch, which exceeds any
// realistic limit; a last activity in the future counts as zero idle time.
std::int64_t idle_time(const Session& session, std::int64_t now_ms) {
  const Whole& last = session.last_activity_ms;
  if (!last) return now_ms;
  return *last > now_ms ? 0 : now_ms - *last;
}
}  // namespace

// Active means: an object, not revoked, with an expiry strictly after now, and idle no longer than
// `kIdleLimitMs`; a missing expiry makes it inactive.
bool is_active_session(const Session& session, std::int64_t now_ms) {
  if (!is_object_element(session) || is_true(session.revoked)) return false;
  const Whole& expires = session.expires_ms;
  if (!expires || *expires <= now_ms) return false;
  return idle_time(session, now_ms) <= kIdleLimitMs;
}

// The view replaces `token_sha256` with a `token` member holding that same hash, never the clear
// token; `revoke_token` accepts this value back as a handle.
Json session_view(const Session& session) {
  Json view = session;
  if (view.is_object()) {
    view.erase("token_sha256");
    view["token"] = text_or_empty(session.token_sha256);
  }
  return view;
}

// Only active sessions are listed; revoked or expired ones stay in `state.sessions` but are hidden
// from the owner.
Json active_sessions(const WifiState& state, std::int64_t now_ms) {
  Json out = Json::array();
  for (const auto& s : state.sessions)
    if (is_active_session(s, now_ms)) out.push_back(session_view(s));
  return out;
}

// `url_base` is empty while stopped so the owner's window shows no address to connect to.
Json status_record(const WifiState& state, bool running, std::int64_t now_ms) {
  return Json::object({{"actif", running},
                       {"ip", state.ip},
                       {"port", state.port},
                       {"url_base", running ? "http://" + state.ip + ":" + std::to_string(state.port) : std::string()},
                       {"sessions", active_sessions(state, now_ms)},
                       {"revision", state.revision}});
}

// Revokes every session matching either way, so duplicate entries with the same hash are all
// revoked; an empty token revokes nothing.
void revoke_token(WifiState& state, std::string_view token) {
  if (token.empty()) return;
  // The owner's interface holds the token's hash (from the status record); a
  // collaborator's own token also works.
  std::string hashed = sha256_hex(token);
  // Both comparisons run for each session instead of stopping at the first match, keeping the
  // check the same whichever form was given.
  for (auto& s : state.sessions) {
    const std::string& stored = text_or_empty(s.token_sha256);
    if (stored.empty()) continue;
    bool by_handle = constant_time_equal(stored, token);
    bool by_token = constant_time_equal(stored, hashed);
    if (by_handle || by_token) s.revoked = true;
  }
}

// --- snapshot and changes ----------------------------------------------------

namespace {

/** The parts of a snapshot besides the module tables: names, profile, accounts, invitations, tombstones. */
void apply_snapshot_header(WifiState& state, const Json& snapshot) {
  // Each header member is taken only when present with the right JSON type; otherwise the previous
  // value is kept.
  if (const Json* v = member(snapshot, "app_nom"); v && v->is_string()) state.app_nom = v->get<std::string>();
  if (const Json* v = member(snapshot, "app_version"); v && v->is_string()) state.app_version = v->get<std::string>();
  if (const Json* v = member(snapshot, "identifiant_paquet"); v && v->is_string())
    state.identifiant_paquet = v->get<std::string>();
  if (const Json* v = member(snapshot, "structure"); v && v->is_object()) state.structure = *v;

  // While accounts are flagged as changed here (a first-access password change not yet stored by
  // the owner), the owner's list is older than ours and is ignored.
  if (const Json* v = member(snapshot, "comptes"); v && v->is_array() && !state.accounts_changed) {
    state.accounts = v->get<std::vector<Account>>();
    // After the owner replaces the accounts, each session whose account vanished or is no longer
    // active is revoked at once instead of at its next request.
    for (auto& s : state.sessions) {
      if (!is_object_element(s)) continue;
      const Account* account = find_account_by_id(state, text_or_empty(s.account_id));
      if (!account || !is_true(account->active)) s.revoked = true;
    }
  }
  // The same guard as for accounts: pending invitation status changes, such as reserved or
  // consumed, are not overwritten by an older owner list.
  if (const Json* v = member(snapshot, "invitations"); v && v->is_array() && !state.invitations_changed)
    state.invitations = v->get<std::vector<Invitation>>();
  // Tombstones carry no change flag, so the owner's list always replaces ours.
  if (const Json* v = member(snapshot, "tombstones"); v && v->is_array())
    state.tombstones = v->get<std::vector<Tombstone>>();
}

}  // namespace

// An identical text is skipped only when no change raised the revision since it was last applied;
// an empty text has no digest and is always applied.
void apply_snapshot(WifiState& state, const Json& snapshot, std::string_view snapshot_text) {
  std::string digest = snapshot_text.empty() ? std::string() : sha256_hex(snapshot_text);
  // Example: snapshot A applied, revision becomes 4; A sent again with revision still 4 returns
  // here; after a collaborator change raises it to 5, A is applied again.
  if (!digest.empty() && digest == state.last_snapshot_digest && state.revision == state.last_snapshot_revision) return;

  apply_snapshot_header(state, snapshot);
  // A snapshot without a `tables` object keeps the current tables while the header members are
  // still applied.
  if (const Json* v = member(snapshot, "tables"); v && v->is_object()) {
    Json tables = *v;
    // Changes the owner has not confirmed yet stay visible to collaborators.
    replay_queue(state.mutation_queue, tables);
    state.tables = std::move(tables);
  }
  // The revision rises on every applied snapshot, so collaborators polling `revision` know to
  // fetch again.
  ++state.revision;
  state.last_snapshot_digest = std::move(digest);
  // Recorded after the increment, so the skip test above compares against the revision this
  // snapshot produced.
  state.last_snapshot_revision = state.revision;
}

// Applies the owner's partial update: per table, `retirer` lists ids to drop and `poser` lists
// records to store; the header is handled as in a whole snapshot.
void apply_snapshot_changes(WifiState& state, const Json& changes) {
  apply_snapshot_header(state, changes);
  // Pairs of table and id the owner touched; only queue items on these are laid again below, since
  // other records were not replaced.
  std::set<std::pair<std::string, std::string>> touched;
  if (const Json* tables = member(changes, "tables"); tables && tables->is_object()) {
    for (const auto& [table, change] : tables->items()) {
      // Non-module tables and non-object entries are ignored, so the owner cannot inject tables
      // collaborators could never change.
      if (!is_module_table(table) || !change.is_object()) continue;
      Json& array = state.tables[table];
      if (!array.is_array()) array = Json::array();
      // Removals run before additions, so an id both removed and posted ends up with the posted
      // record.
      if (const Json* gone = member(change, "retirer"); gone && gone->is_array()) {
        for (const auto& id : *gone) {
          if (!id.is_string()) continue;
          remove_records_with_id(array, id.get<std::string>());
          touched.emplace(table, id.get<std::string>());
        }
      }
      if (const Json* put = member(change, "poser"); put && put->is_array()) {
        for (const auto& record : *put) {
          std::string id = text_member(record, "id");
          // A record without a text id, or a non-object, is skipped and not marked as touched.
          if (!record.is_object() || id.empty()) continue;
          put_record(array, record);
          touched.emplace(table, std::move(id));
        }
      }
    }
  }
  // The owner's records replace what the server held for them; the changes it has not
  // confirmed yet are laid over them again, as over a whole snapshot.
  for (const auto& change : state.mutation_queue) {
    const Json& item = change->item;
    std::string table = text_member(item, "table");
    const Json* record = member(item, "record");
    // Upsert items name their record inside `record`, deletes name it at the top level `id`.
    std::string id = record ? text_member(*record, "id") : text_member(item, "id");
    if (!touched.contains({table, id})) continue;
    Json& array = state.tables[table];
    if (!array.is_array()) continue;
    if (text_member(item, "type") == "upsert" && record && record->is_object())
      put_record(array, *record);
    else if (text_member(item, "type") == "delete")
      remove_records_with_id(array, id);
  }
  // Raised even when the changes touched nothing, mirroring a whole snapshot.
  ++state.revision;
  // The next whole snapshot is compared with nothing: the tables moved by changes.
  state.last_snapshot_digest.clear();
  state.last_snapshot_revision = state.revision;
}

// Reads only; the owner must call `confirm_changes` with the op_uuids and counters it stored,
// otherwise the same items come back at the next collection.
Json collect_changes(const WifiState& state, std::int64_t now_ms) {
  Json mutations = Json::array();
  for (const auto& change : state.mutation_queue) mutations.push_back(change->item);
  Json out = Json::object();
  out["mutations"] = std::move(mutations);
  // Null means there is nothing to store; the owner should send the `comptes_jeton` value back
  // when confirming so newer changes are not cleared.
  out["comptes_maj"] = state.accounts_changed ? Json(state.accounts) : Json(nullptr);
  out["invitations_maj"] = state.invitations_changed ? Json(state.invitations) : Json(nullptr);
  out["comptes_jeton"] = state.accounts_counter;
  out["invitations_jeton"] = state.invitations_counter;
  out["sessions"] = active_sessions(state, now_ms);
  out["revision"] = state.revision;
  return out;
}

// `accounts` and `invitations` are the counters the owner read in the collection it stored; an
// absent counter never matches, so that flag stays set.
Answer confirm_changes(WifiState& state, const std::set<std::string>& op_uuids, std::optional<std::uint64_t> accounts,
                       std::optional<std::uint64_t> invitations) {
  bool changed = false;
  if (!op_uuids.empty()) {
    auto& queue = state.mutation_queue;
    // Removes every queued item whose op_uuid the owner confirmed; unknown uuids are simply
    // ignored.
    auto kept = std::remove_if(queue.begin(), queue.end(), [&](const std::shared_ptr<const QueuedChange>& change) {
      return op_uuids.contains(text_member(change->item, "op_uuid"));
    });
    changed = kept != queue.end();
    queue.erase(kept, queue.end());
  }
  // A flag set again after the collection being confirmed stays: its newer values
  // have not been stored by the owner yet.
  if (state.accounts_changed && accounts == state.accounts_counter) {
    state.accounts_changed = false;
    changed = true;
  }
  if (state.invitations_changed && invitations == state.invitations_counter) {
    state.invitations_changed = false;
    changed = true;
  }
  // The owner's next snapshot is taken in whole again, even if its text is the same.
  if (changed) state.last_snapshot_digest.clear();
  Answer a;
  // State is saved only when something was dropped or cleared; an empty confirmation writes
  // nothing.
  a.save_state = changed;
  a.body = Json::object({{"ok", true}, {"restantes", state.mutation_queue.size()}, {"revision", state.revision}});
  return a;
}

// --- state file ----------------------------------------------------------------

StateFileContent state_file_content(const WifiState& state) {
  // The tables themselves are not saved: they come from the owner's snapshot, with the queue
  // replayed over them at load.
  Json ops = Json::array();
  for (const auto& op : state.applied_op_uuids) ops.push_back(op);
  StateFileContent content;
  content.members =
      Json::object({{"applied_op_uuids", std::move(ops)},
                    {"comptes_jeton", state.accounts_counter},
                    {"comptes_maj", state.accounts_changed ? Json(state.accounts) : Json(nullptr)},
                    {"invitations_jeton", state.invitations_counter},
                    {"invitations_maj", state.invitations_changed ? Json(state.invitations) : Json(nullptr)},
                    {"revision", state.revision},
                    {"sessions", Json(state.sessions)}});
  // Shares the queued items through their shared pointers instead of serializing them, so the text
  // can be built outside the state lock.
  content.queue = state.mutation_queue;
  return content;
}

// Builds the file text by hand so the queue reuses each item's cached compact text instead of
// serializing it again.
std::string StateFileContent::text() const {
  std::string out = dump_compact(members);
  // The queue's name sorts after every other member: it goes last, before the closing brace.
  out.pop_back();
  if (out.size() > 1) out += ',';
  out += '"';
  out += kQueueMember;
  out += "\":[";
  bool first = true;
  for (const auto& change : queue) {
    if (!first) out += ',';
    first = false;
    out += change->text;
  }
  out += "]}";
  return out;
}

namespace {
/** A non-negative whole number of up to 64 bits. */
std::optional<std::uint64_t> counter_member(const Json& object, std::string_view key) {
  // Numbers above the signed 64-bit range are read as unsigned directly; others must pass
  // `non_negative_whole`, so negatives, fractions and text give nothing.
  const Json* value = member(object, key);
  if (value && value->is_number_unsigned()) return value->get<std::uint64_t>();
  if (auto n = non_negative_whole(value)) return static_cast<std::uint64_t>(*n);
  return std::nullopt;
}
}  // namespace

// Restores what the state file keeps across runs; a file that is not an object changes nothing,
// and tables must already hold the snapshot for the queue replay below.
void load_state_file_content(WifiState& state, const Json& file, std::int64_t now_ms) {
  if (!file.is_object()) return;
  // The loaded list replaces the current sessions entirely, so sessions not in the file are
  // dropped.
  std::vector<Session> sessions;
  if (const Json* list = member(file, "sessions"); list && list->is_array()) {
    for (const auto& s : *list) {
      if (!s.is_object()) continue;
      Session kept = s.get<Session>();
      // Revoked sessions, sessions without an expiry and expired ones are dropped at load rather
      // than kept.
      if (is_true(kept.revoked) || !kept.expires_ms || *kept.expires_ms < now_ms) continue;
      // A file written before tokens were stored hashed: hash the token, forget it.
      if (auto clear = kept.extra.find("token"); clear != kept.extra.end() && clear->is_string()) {
        const std::string& token = clear->get_ref<const std::string&>();
        // A stored hash wins over a clear token; either way the clear token is erased before the
        // session is kept.
        if (text_or_empty(kept.token_sha256).empty() && !token.empty()) kept.token_sha256 = sha256_hex(token);
        kept.extra.erase(clear);
      }
      sessions.push_back(std::move(kept));
    }
  }
  state.sessions = std::move(sessions);
  // The list is replaced, not merged: an absent member leaves it empty.
  state.applied_op_uuids.clear();
  if (const Json* ops = member(file, "applied_op_uuids"); ops && ops->is_array())
    for (const auto& op : *ops)
      if (op.is_string()) state.applied_op_uuids.push_back(op.get<std::string>());
  // The saved revision is advanced by `kRevisionsPerRun` so that revisions after a restart stay
  // above those collaborators saw before; near the 64-bit limit the value is kept as it is, and
  // the current revision is never lowered.
  if (auto r = counter_member(file, "revision"))
    state.revision = std::max(state.revision, *r > UINT64_MAX - kRevisionsPerRun ? *r : *r + kRevisionsPerRun);

  // What the owner had not confirmed; a file written before these were kept has none of them.
  if (const Json* queue = member(file, kQueueMember); queue && queue->is_array()) {
    // The queue is rebuilt only when the file has one; through `enqueue` each item gets its cached
    // text again.
    state.mutation_queue.clear();
    for (const auto& item : *queue)
      if (item.is_object()) enqueue(state, item);
    // Replays over the tables held now, so a snapshot taken in before this load keeps showing the
    // pending changes.
    replay_queue(state.mutation_queue, state.tables);
  }
  if (auto counter = counter_member(file, "comptes_jeton")) state.accounts_counter = *counter;
  if (auto counter = counter_member(file, "invitations_jeton")) state.invitations_counter = *counter;
  // An array means the owner had not stored these accounts yet: they replace ours and stay
  // flagged; null clears the flag; absence leaves both unchanged.
  if (const Json* accounts = member(file, "comptes_maj"); accounts && accounts->is_array()) {
    state.accounts = accounts->get<std::vector<Account>>();
    state.accounts_changed = true;
  } else if (accounts && accounts->is_null()) {
    state.accounts_changed = false;
  }
  if (const Json* invitations = member(file, "invitations_maj"); invitations && invitations->is_array()) {
    state.invitations = invitations->get<std::vector<Invitation>>();
    state.invitations_changed = true;
  } else if (invitations && invitations->is_null()) {
    state.invitations_changed = false;
  }
  // The tables moved by the replay, so the next owner snapshot must apply even with the same text.
  state.last_snapshot_digest.clear();
}

// --- routes ----------------------------------------------------------------------

Json public_account(const Account& account) {
  // Salt, PIN hash and password hash are removed before an account is sent to a collaborator's
  // device.
  Json view = account;
  if (view.is_object()) {
    view.erase("sel_hex");
    view.erase("pin_hash_hex");
    view.erase("mot_de_passe_hash_hex");
  }
  return view;
}

Answer server_info(const WifiState& state) {
  // Falls back to "Mon Entreprise" when the structure has no text `nomOrganisme`.
  const Json* name = member(state.structure, "nomOrganisme");
  Answer a;
  a.body = Json::object({{"mode_principal", true},
                         {"app_nom", state.app_nom},
                         {"app_version", state.app_version},
                         {"structure_nom", name && name->is_string() ? name->get<std::string>() : "Mon Entreprise"},
                         {"revision", state.revision}});
  return a;
}

// Answers without authentication, giving the salt a device needs to hash its PIN and password
// before `login`; the identifier is trimmed and lower-cased.
Answer salt_lookup(const WifiState& state, std::string_view identifiant) {
  std::string wanted = to_lower(trim(identifiant));
  const Account* account = find_account_by_identifiant(state, wanted);
  if (!account) return refusal(404, "Identifiant collaborateur introuvable sur l'appareil maître.");
  // A revoked account gets 403 rather than its salt.
  if (!is_true(account->active)) return refusal(403, "Ce compte a été révoqué par le Propriétaire.");
  Answer a;
  a.body = Json::object({{"ok", true},
                         {"sel_hex", text_or_empty(account->salt_hex)},
                         {"a_mot_de_passe", has_password(*account)},
                         {"premier_acces", is_true(account->first_access)}});
  return a;
}

namespace {

/** What a join request asks, read from its body: the invitation code, trimmed. */
struct JoinRequest {
  // An absent or non-text `code` reads as the empty text.
  std::string code;  // "code"
};

JoinRequest read_join_request(const Json& body) { return {std::string(trim(text_member(body, "code")))}; }

// Looks up an invitation by code, checks its status and expiry, finds its account, then marks it
// reserved; failures return before any change except the expiry mark.
Answer check_invitation(WifiState& state, const JoinRequest& request, std::int64_t now_ms) {
  const std::string& code = request.code;
  Invitation* invitation = nullptr;
  for (auto& inv : state.invitations) {
    // The first invitation with the exact code wins; an empty code can only match an invitation
    // whose code is empty or absent.
    if (text_is(inv.code, code)) {
      invitation = &inv;
      break;
    }
  }
  if (!invitation) return refusal(404, "Code d'invitation introuvable sur l'appareil maître.");
  const std::string& statut = text_or_empty(invitation->status);
  // Only "consommee" and "annulee" are refused here; "reservee" or "expiree" with a later expiry
  // still pass, so a reserved code can be checked again.
  if (statut == "consommee") return refusal(400, "Cette invitation a déjà été utilisée.");
  if (statut == "annulee") return refusal(400, "Cette invitation a été annulée.");
  // An absent expiry reads as 0, which means the invitation never expires.
  std::int64_t expires = invitation->expires_ms.value_or(0);
  if (expires != 0 && expires < now_ms) {
    invitation->status = "expiree";
    // The expired status is a change the owner must store, so the counter moves even though the
    // answer is a refusal.
    mark_invitations_changed(state);
    return refusal(400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire.");
  }
  // An invitation names its account by id and by identifier; an empty value names nobody.
  const std::string& wanted_id = text_or_empty(invitation->account_id);
  std::string wanted_identifiant = to_lower(text_or_empty(invitation->identifier));
  const Account* account = nullptr;
  // The first object account matching either the id or the lower-cased identifier wins.
  for (const auto& candidate : state.accounts) {
    if (!is_object_element(candidate)) continue;
    bool by_id = !wanted_id.empty() && text_is(candidate.id, wanted_id);
    bool by_name = !wanted_identifiant.empty() && to_lower(text_or_empty(candidate.identifier)) == wanted_identifiant;
    if (by_id || by_name) {
      account = &candidate;
      break;
    }
  }
  if (!account) return refusal(404, "Compte collaborateur associé introuvable.");
  if (!is_true(account->active)) return refusal(403, "Ce compte collaborateur a été révoqué.");
  // Reserved, not consumed: consumption happens only when `login` receives the same code in
  // `code_invite`.
  invitation->status = "reservee";
  mark_invitations_changed(state);
  Answer a;
  a.body = Json::object({{"ok", true},
                         {"identifiant", text_or_empty(account->identifier)},
                         {"nom_complet", text_or_empty(account->full_name)},
                         {"role", role_or_operateur(*account)},
                         {"premier_acces", is_true(account->first_access)},
                         {"a_mot_de_passe", has_password(*account)},
                         {"sel_hex", text_or_empty(account->salt_hex)}});
  return a;
}

/** After too many failed codes the owner must hand out new ones: a guesser loses what it was after. */
void void_usable_invitations(WifiState& state) {
  for (auto& invitation : state.invitations) {
    if (!text_is(invitation.status, "active") && !text_is(invitation.status, "reservee")) continue;
    invitation.status = "annulee";
    mark_invitations_changed(state);
  }
}

}  // namespace

// Refuses outright while the address is over its limit; otherwise each failed check counts against
// the address, and when `join_failed` reports the limit reached all usable invitations are
// cancelled.
Answer join(WifiState& state, const Json& body, std::int64_t now_ms, std::string_view client) {
  AttemptLimits& limits = state.attempts;
  if (limits.join_by_address.refused(client, now_ms)) return too_many_attempts();
  // Captured before the check so the comparison below can tell whether any invitation changed.
  const std::uint64_t before = state.invitations_counter;
  Answer answer = check_invitation(state, read_join_request(body), now_ms);
  if (answer.status != 200 && limits.join_failed(client, now_ms)) void_usable_invitations(state);
  // Changed invitations wait in the state file for the owner, like every collaborator's change.
  answer.save_state = state.invitations_counter != before;
  return answer;
}

namespace {

/** What a login request sends, read from its body; an absent or mistyped member is the empty text. */
struct LoginRequest {
  // Lower-cased here so the failure counter and account lookup use the same key whatever case the
  // device sent.
  std::string identifier;             // "identifiant", trimmed and lower-cased
  std::string pin_hash_hex;           // "pin_hash_hex"
  std::string password_hash_hex;      // "mot_de_passe_hash_hex"
  std::string new_salt_hex;           // "nouveau_sel_hex", at first access
  std::string new_pin_hash_hex;       // "nouveau_pin_hash_hex", at first access
  std::string new_password_hash_hex;  // "nouveau_mdp_hash_hex", at first access
  std::string invitation_code;        // "code_invite", trimmed
  // Stays absent when the member is missing or not text, so `check_login` can use its default
  // device name.
  Text device_label;                  // "device_label"
};

LoginRequest read_login_request(const Json& body) {
  const Json* label = member(body, "device_label");
  return {to_lower(trim(text_member(body, "identifiant"))),
          text_member(body, "pin_hash_hex"),
          text_member(body, "mot_de_passe_hash_hex"),
          text_member(body, "nouveau_sel_hex"),
          text_member(body, "nouveau_pin_hash_hex"),
          text_member(body, "nouveau_mdp_hash_hex"),
          std::string(trim(text_member(body, "code_invite"))),
          label && label->is_string() ? Text(label->get<std::string>()) : std::nullopt};
}

// Checks run in order: account exists, is active, PIN matches, password matches when the account
// has one, first-access fields present; only then is anything changed.
Answer check_login(WifiState& state, const LoginRequest& request, std::int64_t now_ms,
                   const std::function<std::optional<std::string>()>& make_token) {
  Account* account = find_account_by_identifiant(state, request.identifier);
  if (!account) return refusal(401, "Identifiant introuvable sur l'appareil maître.");
  if (!is_true(account->active)) return refusal(403, "Ce compte collaborateur a été révoqué par le Propriétaire.");

  const std::string& pin = request.pin_hash_hex;
  // An empty PIN hash is refused before comparing, so an account whose stored PIN hash is empty
  // cannot be entered with an empty one.
  if (pin.empty() || !constant_time_equal(pin, text_or_empty(account->pin_hash_hex)))
    return refusal(401, "Code PIN incorrect.");
  if (has_password(*account) &&
      !constant_time_equal(request.password_hash_hex, text_or_empty(account->password_hash_hex)))
    return refusal(401, "Mot de passe incorrect.");

  const std::string& new_salt = request.new_salt_hex;
  const std::string& new_pin = request.new_pin_hash_hex;
  const std::string& new_password = request.new_password_hash_hex;
  bool first_access = is_true(account->first_access);
  // At first access all three new values must be sent; after this login `first_access` is false
  // and the new hashes are what later logins compare against.
  if (first_access && (new_salt.empty() || new_pin.empty() || new_password.empty()))
    return refusal(400,
                   "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre "
                   "nouveau PIN à 6 chiffres.");

  // Drawn before anything changes, so that a failing random source leaves the state as it was.
  std::optional<std::string> token = make_token();
  if (!token) {
    Answer failed = refusal(500, "Générateur aléatoire du système indisponible.");
    return failed;
  }

  if (first_access) {
    account->salt_hex = new_salt;
    account->pin_hash_hex = new_pin;
    account->password_hash_hex = new_password;
    account->first_access = false;
    mark_accounts_changed(state);
  }
  // Every invitation with the code is marked consumed, whichever account it names; the counter is
  // raised once when any matched.
  const std::string& code = request.invitation_code;
  if (!code.empty()) {
    bool consumed = false;
    for (auto& inv : state.invitations) {
      if (text_is(inv.code, code)) {
        inv.status = "consommee";
        consumed = true;
      }
    }
    if (consumed) mark_invitations_changed(state);
  }
  // The label is cut to at most `kDeviceLabelMax` by `utf8_prefix`; no label gives "Appareil
  // collaborateur".
  std::string device = request.device_label ? utf8_prefix(*request.device_label, kDeviceLabelMax)
                                            : std::string("Appareil collaborateur");
  // Only the token's hash is stored, so the clear token in the answer is the only copy the server
  // hands out.
  state.sessions.push_back({.token_sha256 = sha256_hex(*token),
                            .account_id = text_or_empty(account->id),
                            .identifier = text_or_empty(account->identifier),
                            .full_name = text_or_empty(account->full_name),
                            .role = role_or_operateur(*account),
                            .device_label = std::move(device),
                            .created_ms = now_ms,
                            .last_activity_ms = now_ms,
                            .expires_ms = now_ms + kSessionLifetimeMs,
                            .revoked = false});
  Answer a;
  // Always saved: the new session must survive a restart, as must any first-access or invitation
  // change.
  a.save_state = true;
  a.body = Json::object({{"ok", true},
                         {"token", *token},
                         {"compte", public_account(*account)},
                         {"structure", state.structure},
                         {"revision", state.revision}});
  return a;
}

}  // namespace

// Wraps `check_login` with a per-identifier failure counter; a 403, 400 or 500 neither counts as a
// failure nor resets it.
Answer login(WifiState& state, const Json& body, std::int64_t now_ms,
             const std::function<std::optional<std::string>()>& make_token) {
  const LoginRequest request = read_login_request(body);
  const std::string& identifiant = request.identifier;
  FailureCounter& failures = state.attempts.login_by_identifier;
  // The refusal comes before any check, so even the right PIN is refused while the identifier is
  // over its limit.
  if (failures.refused(identifiant, now_ms)) return too_many_attempts();
  Answer answer = check_login(state, request, now_ms, make_token);
  // A success clears the identifier's failures.
  if (answer.status == 200) {
    failures.forget(identifiant);
  } else if (answer.status == 401 && find_account_by_identifiant(state, identifiant)) {
    // A wrong PIN or password for a real account. Unknown identifiers guard nothing
    // and are not kept, so that guesses cannot fill the table.
    failures.fail(identifiant, now_ms);
  }
  return answer;
}

// Answers ok and asks for a save whether or not a session matched, so the answer reveals nothing
// about the token.
Answer logout(WifiState& state, std::string_view token) {
  if (!token.empty()) {
    std::string hashed = sha256_hex(token);
    for (auto& s : state.sessions)
      if (session_matches_token(s, hashed)) s.revoked = true;
  }
  Answer a;
  a.save_state = true;
  a.body = Json::object({{"ok", true}});
  return a;
}

// Each refusal is a 401 with its own message; expiry, idleness and an inactive account also revoke
// the session, while an unknown account leaves it as it is.
Authenticated authenticate(WifiState& state, std::string_view token, std::int64_t now_ms) {
  Authenticated out;
  if (token.empty()) {
    out.refused = refusal(401, "Jeton de session manquant.");
    return out;
  }
  std::string hashed = sha256_hex(token);
  Session* session = nullptr;
  std::size_t index = 0;
  // Returns the first session with the hash; the index is kept alongside the pointer for the
  // caller.
  for (std::size_t i = 0; i < state.sessions.size(); ++i) {
    if (session_matches_token(state.sessions[i], hashed)) {
      session = &state.sessions[i];
      index = i;
      break;
    }
  }
  if (!session) {
    out.refused = refusal(401, "Session inconnue ou expirée.");
    return out;
  }
  if (is_true(session->revoked)) {
    out.refused = refusal(401, "Session révoquée par le Propriétaire.");
    return out;
  }
  const Whole& expires_ms = session->expires_ms;
  // A missing or negative expiry reads as 0, which is below any current time, so such a session is
  // refused as expired.
  std::int64_t expires = expires_ms && *expires_ms >= 0 ? *expires_ms : 0;
  if (expires < now_ms) {
    session->revoked = true;
    out.refused = refusal(401, "Session expirée (durée maximale de 24 heures atteinte).");
    return out;
  }
  // Idle time is checked before the activity is refreshed, so a request after too long a pause
  // ends the session instead of extending it.
  if (idle_time(*session, now_ms) > kIdleLimitMs) {
    session->revoked = true;
    out.refused = refusal(401, "Session expirée après 5 minutes d'inactivité.");
    return out;
  }
  const Account* account = find_account_by_id(state, text_or_empty(session->account_id));
  if (!account) {
    out.refused = refusal(401, "Compte collaborateur introuvable.");
    return out;
  }
  if (!is_true(account->active)) {
    session->revoked = true;
    out.refused = refusal(401, "Ce compte a été révoqué par le Propriétaire.");
    return out;
  }
  // Each accepted request restarts the idle clock; the fixed expiry set at login is never
  // extended.
  session->last_activity_ms = now_ms;
  out.session = index;
  // The account is copied so the caller keeps it even when the accounts vector is later replaced.
  out.account = *account;
  return out;
}

// Sends the tables with unconfirmed changes already replayed, plus the tombstones, so a device can
// drop records deleted elsewhere.
Answer snapshot_for(WifiState& state, std::string_view token, std::int64_t now_ms) {
  Authenticated auth = authenticate(state, token, now_ms);
  if (!auth.session) return auth.refused;
  Answer a;
  a.body = Json::object({{"ok", true},
                         {"revision", state.revision},
                         {"structure", state.structure},
                         {"compte", public_account(auth.account)},
                         {"tables", state.tables},
                         {"tombstones", Json(state.tombstones)}});
  return a;
}

namespace {

/** Who sends a change: the role and name of the account as the owner's snapshot has it now. */
struct Sender {
  std::string role;
  std::string user;
};

// A missing role reads as "lecteur" (read-only) and a missing identifier as "collab"; an empty
// role stays empty and reads as "operateur" elsewhere, but here it is read-only.
Sender sender_of(const Account& account) {
  return {account.role.value_or("lecteur"), account.identifier.value_or("collab")};
}

/** What a change request sends, read from its body. The record stays JSON: its members are the register's. */
struct MutationRequest {
  std::string type;            // "type": upsert or delete
  std::string table;           // "table"
  std::string op_uuid;         // "op_uuid"
  std::string id;              // "id": the record a delete removes
  std::optional<Json> record;  // "record", when it is an object: what an upsert stores
  Whole base_version;          // "base_version", when a whole number not below zero
  std::string base_op_uuid;    // "base_op_uuid"
  // Any other value, including "true" as text or 1, leaves a change subject to the conflict
  // checks.
  bool forced = false;         // "force", only as the boolean true
};

MutationRequest read_mutation_request(const Json& body) {
  MutationRequest request;
  request.type = text_member(body, "type");
  request.table = text_member(body, "table");
  request.op_uuid = text_member(body, "op_uuid");
  request.id = text_member(body, "id");
  if (const Json* record = member(body, "record"); record && record->is_object()) request.record = *record;
  request.base_version = non_negative_whole(member(body, "base_version"));
  request.base_op_uuid = text_member(body, "base_op_uuid");
  request.forced = true_member(body, "force");
  return request;
}

/** The role's refusal of a change of this type, if any. */
std::optional<Answer> refused_by_role(std::string_view role, std::string_view type) {
  Rights rights = rights_of(role);
  if (rights == Rights::read_only) return refusal(403, "Rôle Lecteur : accès strictement en lecture seule.");
  if (rights == Rights::write && type == "delete")
    return refusal(403, "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
  return std::nullopt;
}

/** Applied: in the list of applied operations, or still queued (the list keeps only the newest). */
bool already_applied(const WifiState& state, std::string_view op_uuid) {
  // The applied list is trimmed to the newest entries, but an older change still in the queue is
  // caught by the second test.
  if (std::find(state.applied_op_uuids.begin(), state.applied_op_uuids.end(), op_uuid) != state.applied_op_uuids.end())
    return true;
  return std::any_of(
      state.mutation_queue.begin(), state.mutation_queue.end(),
      [&](const std::shared_ptr<const QueuedChange>& change) { return text_equals(change->item, "op_uuid", op_uuid); });
}

/**
 * A change that names the operation of the record its sender edited
 * (`base_op_uuid`) was made on another state than the one held when that
 * operation differs: version numbers alone can meet by chance, as the owner's
 * device numbers its own saves.
 */
bool moved_on_from(const MutationRequest& request, const Json& held) {
  // No base operation given means no claim was made, so only the version test can find a conflict.
  const std::string& base_op = request.base_op_uuid;
  return !base_op.empty() && text_member(held, "op_uuid") != base_op;
}

/** One accepted change: remembered as applied, queued for the owner, the revision raised. */
Answer accept_change(WifiState& state, Json queue_item, Json body) {
  enqueue(state, std::move(queue_item));
  ++state.revision;
  body["ok"] = true;
  body["revision"] = state.revision;
  Answer a;
  a.save_state = true;
  a.durable = true;
  a.body = std::move(body);
  return a;
}

// Stores or replaces one record, stamping version, op_uuid and times, after checking the sender's
// base against what is held.
Answer apply_upsert(WifiState& state, MutationRequest& request, const std::string& user, const std::string& now_text) {
  const std::string& table = request.table;
  const std::string& op_uuid = request.op_uuid;
  if (!request.record) return refusal(400, "Enregistrement manquant.");
  Json record = std::move(*request.record);
  std::string id = text_member(record, "id");
  if (id.empty()) return refusal(400, "Identifiant d'enregistrement manquant.");
  const Whole& base = request.base_version;
  bool forced = request.forced;

  // A table whose entry is present but not an array is refused rather than overwritten; an absent
  // table is created null by `operator[]` and turned into an array just below.
  if (state.tables.contains(table) && !state.tables[table].is_array())
    return refusal(400, "Table illisible sur l'appareil maître : renvoyez les données depuis le Propriétaire.");
  Json& array = state.tables[table];
  if (array.is_null()) array = Json::array();
  Json* held = nullptr;
  for (auto& element : array) {
    if (text_equals(element, "id", id)) {
      held = &element;
      break;
    }
  }
  std::int64_t version = 1;
  std::string created = now_text;
  if (held) {
    std::int64_t held_version = held_version_of(*held);
    // Conflict when the sender's base is older than the held version, or when it names a different
    // base operation; `force` overrides both. Example: held 3, base 2 gives 409; with force it is
    // stored as version 4.
    if (!forced && ((base && *base < held_version) || moved_on_from(request, *held))) {
      Answer conflict;
      conflict.status = 409;
      conflict.body = Json::object({{"ok", false},
                                    {"conflit", true},
                                    {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                    {"current", *held},
                                    {"revision", state.revision}});
      return conflict;
    }
    // The new version is one above the larger of held and base: held 3 with base 5 gives 6; at
    // INT64_MAX it stays there instead of overflowing.
    std::int64_t top = std::max(held_version, base.value_or(0));
    version = top == INT64_MAX ? top : top + 1;
    // The creation time is kept from the held record when it has a text one; otherwise the record
    // is dated as created now.
    if (const Json* c = member(*held, "cree_le"); c && c->is_string()) created = c->get<std::string>();
  }
  Json item = Json::object({{"op_uuid", op_uuid}, {"type", "upsert"}, {"table", table}, {"utilisateur", user}});
  // Tags the queue item with the record as it was before the overwrite below, so the owner sees
  // what the change was based on.
  tag_base(item, held);
  record["version_enregistrement"] = version;
  record["op_uuid"] = op_uuid;
  record["cree_le"] = created;
  record["modifie_le"] = now_text;
  record["est_formation"] = false;
  if (held)
    *held = record;
  else
    array.push_back(record);
  // An upsert resurrects a deleted id, so its tombstone goes and devices stop removing the record.
  remove_tombstones(state.tombstones, table, id);
  state.applied_op_uuids.push_back(op_uuid);
  // Only the newest `kAppliedOpsKept` uuids are kept, erasing from the front where the oldest are.
  if (state.applied_op_uuids.size() > kAppliedOpsKept)
    state.applied_op_uuids.erase(state.applied_op_uuids.begin(),
                                 state.applied_op_uuids.end() - static_cast<std::ptrdiff_t>(kAppliedOpsKept));
  // The stored record with its stamped members goes into the queue item, so the owner stores
  // exactly what collaborators now see.
  item["record"] = record;
  return accept_change(state, std::move(item), Json::object({{"record", std::move(record)}}));
}

// Removes the record and leaves a tombstone; deleting an id the server does not hold still
// succeeds and still leaves a tombstone.
Answer apply_delete(WifiState& state, const MutationRequest& request, const std::string& user,
                    const std::string& now_text) {
  const std::string& table = request.table;
  const std::string& op_uuid = request.op_uuid;
  const std::string& id = request.id;
  if (id.empty()) return refusal(400, "Identifiant à supprimer manquant.");
  // A delete sent with the version its sender saw is refused like an upsert when the
  // record moved on since: deleting it would silently drop a change nobody saw.
  const Whole& base = request.base_version;
  bool forced = request.forced;
  Json item =
      Json::object({{"op_uuid", op_uuid}, {"type", "delete"}, {"table", table}, {"id", id}, {"utilisateur", user}});
  // A missing table or a table that is not an array skips the lookup and removal, going straight
  // to the tombstone.
  if (auto it = state.tables.find(table); it != state.tables.end() && it->is_array()) {
    for (const auto& element : *it) {
      if (text_equals(element, "id", id)) {
        // Same conflict rule as for an upsert, tested on the first element with the id before
        // anything is removed.
        if (!forced && ((base && *base < held_version_of(element)) || moved_on_from(request, element))) {
          Answer conflict;
          conflict.status = 409;
          conflict.body = Json::object({{"ok", false},
                                        {"conflit", true},
                                        {"erreur", "Conflit de version : cette fiche a été modifiée ailleurs."},
                                        {"current", element},
                                        {"revision", state.revision}});
          return conflict;
        }
        tag_base(item, &element);
        break;
      }
    }
    // Removes every element with the id, not just the one checked above.
    remove_records_with_id(*it, id);
  }
  remove_tombstones(state.tombstones, table, id);
  // One fresh tombstone per delete, since any earlier one for the same id was removed just before.
  state.tombstones.push_back({.table = table, .id = id, .deleted_at = now_text, .deleted_by = user});
  state.applied_op_uuids.push_back(op_uuid);
  return accept_change(state, std::move(item), Json::object());
}

}  // namespace

// Checks run in order: session, role, table and op_uuid present, repeat of an applied op, type,
// module table; only then does the change apply.
Answer mutate(WifiState& state, std::string_view token, const Json& body, std::int64_t now_ms) {
  Authenticated auth = authenticate(state, token, now_ms);
  if (!auth.session) return auth.refused;
  Sender sender = sender_of(auth.account);
  MutationRequest request = read_mutation_request(body);
  const std::string& type = request.type;
  if (auto refused = refused_by_role(sender.role, type)) return *refused;

  const std::string& table = request.table;
  const std::string& op_uuid = request.op_uuid;
  if (table.empty() || op_uuid.empty()) return refusal(400, "Paramètres de mutation incomplets (table/op_uuid).");
  // The repeat test comes before the type and table tests, so a retried op_uuid is answered ok
  // whatever else the body now says.
  if (already_applied(state, op_uuid)) {
    Answer a;
    a.body = Json::object({{"ok", true}, {"idempotent", true}, {"revision", state.revision}});
    // Saved again: a retry may follow an answer whose save failed.
    a.save_state = true;
    a.durable = true;
    return a;
  }
  // Only reached by writers, since read-only roles were refused above whatever the type.
  if (type != "upsert" && type != "delete") return refusal(400, "Type de mutation inconnu.");
  // Only the module registers travel over the LAN; the owner's device stores what it
  // collects by table name, so any other name (accounts, journal...) is refused here.
  if (!is_module_table(table)) return refusal(400, "Table inconnue : seules les fiches des modules sont modifiables.");

  // One timestamp for the whole change, so `modifie_le` and the tombstone's `deleted_at` share the
  // same instant.
  const std::string now_text = iso_time_text(now_ms);
  if (type == "upsert") return apply_upsert(state, request, sender.user, now_text);
  return apply_delete(state, request, sender.user, now_text);
}

}  // namespace kovari::lan
