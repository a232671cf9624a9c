#pragma once
// The parts of the LAN state that have a fixed shape, as typed values: accounts and
// invitations (from the owner's snapshot), sessions (made at login, kept in the state
// file) and tombstones. They are read from JSON where it comes in and written back to
// JSON where it goes out, so that the rules never look members up by name.
//
// Reading and writing back gives the same JSON, member for member:
// - a known member is typed only when it has its type; absent, it is nothing;
// - every other member (unknown, or known with another type) is kept untouched in
//   `extra` and written back as it came: the owner's interface may add its own;
// - an element that is not an object at all is kept whole in `extra`, every typed
//   member empty, so that it matches nothing and goes back out as it came.
// The one change: a whole number written with a zero fraction (`5.0`) is read as the
// number it is and written back without the fraction.
#include <cstdint>
#include <optional>
#include <string>

#include "core/lan/json_util.hpp"

namespace kovari::lan {

using Text = std::optional<std::string>;
using Whole = std::optional<std::int64_t>;
using Flag = std::optional<bool>;

/** The text, or the empty text when there is none. */
const std::string& text_or_empty(const Text& text);
/** True only when the flag is there and true. */
inline bool is_true(const Flag& flag) { return flag.value_or(false); }
/** The text is there and equals `expected`. */
inline bool text_is(const Text& text, std::string_view expected) { return text && *text == expected; }

/** A collaborator's account as the owner's snapshot sends it. */
struct Account {
  Text id;                      // "id"
  Text identifier;              // "identifiant"
  Text full_name;               // "nom_complet"
  Text role;                    // "role"
  Flag active;                  // "actif"
  Flag first_access;            // "premier_acces"
  Text salt_hex;                // "sel_hex"
  Text pin_hash_hex;            // "pin_hash_hex"
  Text password_hash_hex;       // "mot_de_passe_hash_hex"
  Json extra = Json::object();  // every other member
  bool operator==(const Account&) const = default;
};

/** An invitation code handed out by the owner. */
struct Invitation {
  Text code;         // "code"
  Text account_id;   // "collaborateur_id"
  Text identifier;   // "identifiant"
  Text status;       // "statut": active, reservee, consommee, annulee, expiree
  Whole expires_ms;  // "expire_le_ms"; nothing or 0: no time limit
  Json extra = Json::object();
  bool operator==(const Invitation&) const = default;
};

/**
 * A LAN session. It keeps the SHA-256 of its token, never the token itself: the token
 * is a credential and only the collaborator's device holds it.
 */
struct Session {
  Text token_sha256;       // "token_sha256"
  Text account_id;         // "compte_id"
  Text identifier;         // "identifiant"
  Text full_name;          // "nom_complet"
  Text role;               // "role"
  Text device_label;       // "device_label"
  Whole created_ms;        // "cree_le_ms"
  Whole last_activity_ms;  // "derniere_activite_ms"
  Whole expires_ms;        // "expire_le_ms"
  Flag revoked;            // "revoquee"
  Json extra = Json::object();
  bool operator==(const Session&) const = default;
};

/** A record removed from a module table. */
struct Tombstone {
  Text table;       // "table"
  Text id;          // "id"
  Text deleted_at;  // "deleted_at"
  Text deleted_by;  // "deleted_by"
  Json extra = Json::object();
  bool operator==(const Tombstone&) const = default;
};

// Read and written by nlohmann's conversions: `Json(account)`, `json.get<Account>()`,
// `json.get<std::vector<Account>>()` (an array only).
void from_json(const Json& json, Account& account);
void to_json(Json& json, const Account& account);
void from_json(const Json& json, Invitation& invitation);
void to_json(Json& json, const Invitation& invitation);
void from_json(const Json& json, Session& session);
void to_json(Json& json, const Session& session);
void from_json(const Json& json, Tombstone& tombstone);
void to_json(Json& json, const Tombstone& tombstone);

}  // namespace kovari::lan
