/*
 * Turns the JSON records of accounts, invitations, sessions and tombstones into typed structs and
 * back without losing any member. Reading copies the element into a RecordReader, takes out each
 * known key that has the expected type, and leaves everything else in the struct's `extra`.
 * Writing starts a RecordWriter from that `extra` and lays the typed members over it, so a read
 * followed by a write gives back the same members.
 */
#include "core/lan/state_records.hpp"

#include <utility>

namespace kovari::lan {

namespace {

/** Takes the known members out of a copy of the element; what is left is its `extra`. */
class RecordReader {
 public:
  // The copy is the working object: each member that is taken is erased from it, so whatever is
  // left at the end is the leftover.
  explicit RecordReader(const Json& element) : rest_(element) {}

  Text text(const char* key) {
    Json* value = find(key);
    // A key with another type is neither moved nor erased, so it stays in the leftover and is
    // written back exactly as it came.
    if (!value || !value->is_string()) return std::nullopt;
    Text out = std::move(value->get_ref<std::string&>());
    rest_.erase(key);
    return out;
  }
  Whole whole(const char* key) {
    Json* value = find(key);
    Whole out = whole_number(value);
    // The key is erased only when `whole_number` accepts the value, so a non-integer value stays
    // in the leftover.
    if (out) rest_.erase(key);
    return out;
  }
  Flag flag(const char* key) {
    Json* value = find(key);
    if (!value || !value->is_boolean()) return std::nullopt;
    Flag out = value->get<bool>();
    rest_.erase(key);
    return out;
  }
  // This is rvalue-qualified, so callers write `std::move(r).rest()` and must call it after every
  // read; any key read later would be missing from `extra`.
  Json rest() && { return std::move(rest_); }

 private:
  Json* find(const char* key) {
    // When the element is not an object, every lookup finds nothing, so every typed member stays
    // empty and `rest_` keeps the whole element.
    if (!rest_.is_object()) return nullptr;
    auto it = rest_.find(key);
    return it == rest_.end() ? nullptr : &*it;
  }
  Json rest_;
};

/** Puts the typed members back over `extra`; an element that was no object comes back as it was. */
class RecordWriter {
 public:
  // `out_` starts as a copy of `extra` when it is an object, and as an empty object otherwise.
  explicit RecordWriter(const Json& extra) : extra_(extra), out_(extra.is_object() ? extra : Json::object()) {}

  template <typename T>
  RecordWriter& put(const char* key, const std::optional<T>& value) {
    if (value) {
      // A typed member is written only when it holds a value. `extra` cannot hold a same-named key
      // of that type, because the reader would have taken it.
      out_[key] = *value;
      typed_ = true;
    }
    return *this;
  }
  // For example, an element read as `42` gives `extra` = 42 and no typed members, so `42` is
  // returned. If any typed member were set, the new object would be returned instead.
  Json done() { return (extra_.is_object() || typed_) ? std::move(out_) : extra_; }

 private:
  const Json& extra_;
  Json out_;
  bool typed_ = false;
};

}  // namespace

const std::string& text_or_empty(const Text& text) {
  // The string is static, so the returned reference stays valid after the call.
  static const std::string empty;
  return text ? *text : empty;
}

void from_json(const Json& json, Account& account) {
  RecordReader r(json);
  account.id = r.text("id");
  account.identifier = r.text("identifiant");
  account.full_name = r.text("nom_complet");
  account.role = r.text("role");
  account.active = r.flag("actif");
  account.first_access = r.flag("premier_acces");
  account.salt_hex = r.text("sel_hex");
  account.pin_hash_hex = r.text("pin_hash_hex");
  account.password_hash_hex = r.text("mot_de_passe_hash_hex");
  // This must come after every read above, so that only the unread members remain.
  account.extra = std::move(r).rest();
}

void to_json(Json& json, const Account& account) {
  json = RecordWriter(account.extra)
             .put("id", account.id)
             .put("identifiant", account.identifier)
             .put("nom_complet", account.full_name)
             .put("role", account.role)
             .put("actif", account.active)
             .put("premier_acces", account.first_access)
             .put("sel_hex", account.salt_hex)
             .put("pin_hash_hex", account.pin_hash_hex)
             .put("mot_de_passe_hash_hex", account.password_hash_hex)
             .done();
}

void from_json(const Json& json, Invitation& invitation) {
  RecordReader r(json);
  invitation.code = r.text("code");
  invitation.account_id = r.text("collaborateur_id");
  invitation.identifier = r.text("identifiant");
  invitation.status = r.text("statut");
  invitation.expires_ms = r.whole("expire_le_ms");
  invitation.extra = std::move(r).rest();
}

void to_json(Json& json, const Invitation& invitation) {
  json = RecordWriter(invitation.extra)
             .put("code", invitation.code)
             .put("collaborateur_id", invitation.account_id)
             .put("identifiant", invitation.identifier)
             .put("statut", invitation.status)
             .put("expire_le_ms", invitation.expires_ms)
             .done();
}

void from_json(const Json& json, Session& session) {
  RecordReader r(json);
  session.token_sha256 = r.text("token_sha256");
  session.account_id = r.text("compte_id");
  session.identifier = r.text("identifiant");
  session.full_name = r.text("nom_complet");
  session.role = r.text("role");
  session.device_label = r.text("device_label");
  session.created_ms = r.whole("cree_le_ms");
  session.last_activity_ms = r.whole("derniere_activite_ms");
  session.expires_ms = r.whole("expire_le_ms");
  session.revoked = r.flag("revoquee");
  session.extra = std::move(r).rest();
}

void to_json(Json& json, const Session& session) {
  json = RecordWriter(session.extra)
             .put("token_sha256", session.token_sha256)
             .put("compte_id", session.account_id)
             .put("identifiant", session.identifier)
             .put("nom_complet", session.full_name)
             .put("role", session.role)
             .put("device_label", session.device_label)
             .put("cree_le_ms", session.created_ms)
             .put("derniere_activite_ms", session.last_activity_ms)
             .put("expire_le_ms", session.expires_ms)
             .put("revoquee", session.revoked)
             .done();
}

void from_json(const Json& json, Tombstone& tombstone) {
  RecordReader r(json);
  tombstone.table = r.text("table");
  tombstone.id = r.text("id");
  tombstone.deleted_at = r.text("deleted_at");
  tombstone.deleted_by = r.text("deleted_by");
  tombstone.extra = std::move(r).rest();
}

void to_json(Json& json, const Tombstone& tombstone) {
  json = RecordWriter(tombstone.extra)
             .put("table", tombstone.table)
             .put("id", tombstone.id)
             .put("deleted_at", tombstone.deleted_at)
             .put("deleted_by", tombstone.deleted_by)
             .done();
}

}  // namespace kovari::lan
