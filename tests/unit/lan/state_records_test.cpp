// The typed accounts, invitations, sessions and tombstones against the JSON they come
// from and go back to: members kept as they came, the state file's bytes, and the
// shape of what the routes and the collection answer.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/lan/state_records.hpp"
#include "core/lan/tokens.hpp"
#include "core/lan/wifi_state.hpp"

using namespace kovari::lan;

namespace records_test {

constexpr std::int64_t kNow = 1'800'000'000'000;

/** Reads `json` as a `Record` and writes it back. */
template <typename Record>
Json round_trip(const Json& json) {
  return Json(json.get<Record>());
}

/** Elements the owner's lists or the state file may hold, well formed or not. */
const std::vector<Json>& odd_elements() {
  static const std::vector<Json> elements = {
      Json::object(),
      Json(7),
      Json("texte"),
      Json(nullptr),
      Json::array({1, 2}),
      // Known members of another type, unknown members, numbers no 64-bit signed value holds.
      Json::parse(R"({"id":5,"identifiant":null,"actif":"oui","premier_acces":1,"sel_hex":["x"],
                      "code":false,"expire_le_ms":"bientot","revoquee":"non","cree_le_ms":1.5,
                      "derniere_activite_ms":18446744073709551615,"table":{},"deleted_at":3,
                      "ajout_interface":{"couleur":"bleu"}})"),
  };
  return elements;
}

TEST(StateRecords, EveryElementReadAndWrittenBackIsTheSameJson) {
  const std::vector<Json> well_formed = {
      Json::parse(R"({"actif":true,"id":"c1","identifiant":"Gest","mot_de_passe_hash_hex":"bb","nom_complet":"Gérant",
                      "pin_hash_hex":"aa","premier_acces":false,"role":"gestionnaire","sel_hex":"55",
                      "telephone_whatsapp":"+242 "})"),
      Json::parse(R"({"code":"111111","collaborateur_id":"c1","cree_le_ms":1,"expire_le_ms":-4,"identifiant":"gest",
                      "statut":"active","note":"pour lundi"})"),
      Json::parse(R"({"compte_id":"c1","cree_le_ms":0,"derniere_activite_ms":9223372036854775807,
                      "device_label":"Téléphone","expire_le_ms":-9223372036854775808,"identifiant":"gest",
                      "nom_complet":"Gérant","revoquee":true,"role":"gestionnaire","token_sha256":"ab"})"),
      Json::parse(R"({"deleted_at":"2026-01-01T00:00:00.000Z","deleted_by":"gest","id":"r1",
                      "table":"fiches_reparations","motif":"doublon"})"),
  };
  std::vector<Json> cases = well_formed;
  cases.insert(cases.end(), odd_elements().begin(), odd_elements().end());
  for (const Json& element : cases) {
    std::string text = dump_compact(element);
    EXPECT_EQ(dump_compact(round_trip<Account>(element)), text) << "account";
    EXPECT_EQ(dump_compact(round_trip<Invitation>(element)), text) << "invitation";
    EXPECT_EQ(dump_compact(round_trip<Session>(element)), text) << "session";
    EXPECT_EQ(dump_compact(round_trip<Tombstone>(element)), text) << "tombstone";
  }
}

TEST(StateRecords, OnlyMembersOfTheirOwnTypeAreTyped) {
  const Json& odd = odd_elements().back();
  Account account = odd.get<Account>();
  EXPECT_FALSE(account.id);
  EXPECT_FALSE(account.identifier);
  EXPECT_FALSE(account.active) << "\"oui\" is not the boolean true";
  EXPECT_FALSE(account.first_access);
  EXPECT_FALSE(account.salt_hex);
  EXPECT_EQ(account.extra["actif"], "oui");
  Invitation invitation = odd.get<Invitation>();
  EXPECT_FALSE(invitation.code);
  EXPECT_FALSE(invitation.expires_ms);
  Session session = odd.get<Session>();
  EXPECT_FALSE(session.revoked);
  EXPECT_FALSE(session.created_ms) << "a fraction is no whole number";
  EXPECT_FALSE(session.last_activity_ms) << "past the signed 64-bit range";
  Tombstone tombstone = odd.get<Tombstone>();
  EXPECT_FALSE(tombstone.table);
  EXPECT_FALSE(tombstone.deleted_at);

  // A zero fraction is the whole number it writes: the rules read it as such.
  EXPECT_EQ(Json::parse(R"({"expire_le_ms":5.0})").get<Invitation>().expires_ms, 5);

  // A value set by a rule replaces the member of another type that was there.
  account.active = false;
  invitation.status = "annulee";
  EXPECT_EQ(Json(account)["actif"], false);
  EXPECT_EQ(Json(account)["ajout_interface"]["couleur"], "bleu");
  EXPECT_EQ(Json(invitation)["statut"], "annulee");
  // An element that was no object matches nothing and goes back as it came...
  Account number = Json(7).get<Account>();
  EXPECT_EQ(Json(number), Json(7));
  // ...unless a rule gave it a member.
  number.role = "lecteur";
  EXPECT_EQ(Json(number), Json::parse(R"({"role":"lecteur"})"));
}

// A state file as the server writes it: live sessions, the applied operations, the
// counters, the accounts and invitations changed since the owner last confirmed them
// (with members the owner's interface added and members it left out), and two changes
// the owner has not confirmed yet. Compact, keys in ascending order, the queue last.
const std::string kStateFile =
    R"({"applied_op_uuids":["op-1","d1"],"comptes_jeton":3,"comptes_maj":[)"
    R"({"actif":true,"id":"c-gest","identifiant":"gest","mot_de_passe_hash_hex":"bb","nom_complet":"Gérant Atelier",)"
    R"("pin_hash_hex":"aa","premier_acces":false,"role":"gestionnaire","sel_hex":"55",)"
    R"("telephone_whatsapp":"+242 06 000 00 00"},)"
    R"({"actif":true,"id":"c-new","identifiant":"neuf","mot_de_passe_hash_hex":"m","nom_complet":"Nouvel Opérateur",)"
    R"("pin_hash_hex":"p","premier_acces":false,"role":"operateur","sel_hex":"s"},)"
    R"({"actif":false,"cree_le":"2026-01-02T08:00:00.000Z","id":"c-old","identifiant":"ancien","pin_hash_hex":"cc"}],)"
    R"("invitations_jeton":2,"invitations_maj":[)"
    R"({"code":"111111","collaborateur_id":"c-new","cree_le_ms":1799999100000,"expire_le_ms":1800000000000,)"
    R"("identifiant":"neuf","statut":"consommee"},)"
    R"({"code":"222222","collaborateur_id":"c-gest","expire_le_ms":0,"statut":"annulee"}],)"
    R"("revision":41,"sessions":[)"
    R"({"compte_id":"c-gest","cree_le_ms":1800000000000,"derniere_activite_ms":1800000060000,)"
    R"("device_label":"Téléphone / Tablette Android","expire_le_ms":1800086400000,"identifiant":"gest",)"
    R"("nom_complet":"Gérant Atelier","revoquee":false,"role":"gestionnaire",)"
    R"("token_sha256":"9f86d081884c7d659a2feaa0c55ad015a3bf4f1b2b0b822cd15d6c15b0f00a08"},)"
    R"({"compte_id":"c-new","cree_le_ms":1800000030000,"derniere_activite_ms":1800000030000,)"
    R"("device_label":"Caisse","expire_le_ms":1800086430000,"identifiant":"neuf",)"
    R"("nom_complet":"Nouvel Opérateur","revoquee":false,"role":"operateur",)"
    R"("token_sha256":"60303ae22b998861bce3b28f33eec1be758a213c86c93c076dbe9f558c11c752"}],)"
    R"("unconfirmed_mutations":[)"
    R"({"base_version":5,"op_uuid":"op-1","record":{"client":"Réparé","cree_le":"2026-01-01T00:00:00.000Z",)"
    R"("est_formation":false,"id":"r1","modifie_le":"2027-01-15T08:00:00.000Z","op_uuid":"op-1",)"
    R"("version_enregistrement":6},"table":"fiches_reparations","type":"upsert","utilisateur":"gest"},)"
    R"({"id":"k1","op_uuid":"d1","table":"caisse_electro","type":"delete","utilisateur":"gest"}]})";

TEST(StateRecords, AStateFileLoadsAndSavesBackByteForByte) {
  const std::string& file = kStateFile;
  ASSERT_EQ(dump_compact(Json::parse(file)), file) << "the fixture is written as the server writes";

  WifiState restarted;
  load_state_file_content(restarted, Json::parse(file), kNow + 60'000);
  ASSERT_EQ(restarted.sessions.size(), 2u);
  // The one member a restart moves on: the revision, past any the last run answered.
  std::string expected = file;
  const std::string saved_revision = R"("revision":41,)";
  expected.replace(expected.find(saved_revision), saved_revision.size(),
                   R"("revision":)" + std::to_string(41 + kRevisionsPerRun) + ",");
  EXPECT_EQ(state_file_content(restarted).text(), expected);

  // What the owner collects is what the file holds.
  Json held = Json::parse(file);
  Json collected = collect_changes(restarted, kNow + 60'000);
  EXPECT_EQ(dump_compact(collected["comptes_maj"]), dump_compact(held["comptes_maj"]));
  EXPECT_EQ(dump_compact(collected["invitations_maj"]), dump_compact(held["invitations_maj"]));
  EXPECT_EQ(dump_compact(collected["mutations"]), dump_compact(held["unconfirmed_mutations"]));
  // The sessions as the owner's interface sees them: the token's hash under `token`.
  Json sessions = held["sessions"];
  for (auto& session : sessions) {
    session["token"] = session["token_sha256"];
    session.erase("token_sha256");
  }
  EXPECT_EQ(dump_compact(collected["sessions"]), dump_compact(sessions));
  EXPECT_EQ(dump_compact(status_record(restarted, true, kNow + 60'000)["sessions"]), dump_compact(sessions));
}

/** A snapshot whose lists hold members the server does not know, leave some out, and hold odd elements. */
Json snapshot() {
  return Json::parse(R"({
    "comptes": [
      7,
      {"id": "c-op", "identifiant": "oper", "role": "operateur", "actif": true, "premier_acces": true,
       "sel_hex": "55", "pin_hash_hex": "aa", "mot_de_passe_hash_hex": "bb", "nom_complet": "Opérateur",
       "telephone_whatsapp": "+242 ", "preferences": {"theme": "sombre"}},
      {"id": "c-min", "identifiant": "min", "actif": true, "pin_hash_hex": "aa"},
      {"id": "c-odd", "identifiant": "odd", "actif": "oui", "pin_hash_hex": "aa"}],
    "invitations": [
      "plus valable",
      {"code": "111111", "collaborateur_id": "c-op", "statut": "active", "expire_le_ms": 0, "cree_par": "patron"},
      {"code": "222222", "identifiant": "MIN", "statut": "active"}],
    "tables": {"fiches_reparations": [{"id": "r1", "version_enregistrement": 2}]},
    "tombstones": [
      {"table": "fiches_reparations", "id": "r9", "deleted_at": "x", "deleted_by": "y", "motif": "doublon"},
      null]})");
}

TEST(StateRecords, RouteAnswersAndCollectedChangesKeepTheOwnersMembers) {
  WifiState state;
  const Json snap = snapshot();
  apply_snapshot(state, snap);
  auto login_body = [](const std::string& identifiant) {
    return Json{{"identifiant", identifiant}, {"pin_hash_hex", "aa"},         {"mot_de_passe_hash_hex", "bb"},
                {"nouveau_sel_hex", "s2"},    {"nouveau_pin_hash_hex", "p2"}, {"nouveau_mdp_hash_hex", "m2"},
                {"code_invite", "111111"}};
  };
  int made = 0;
  auto token = [&made] { return std::optional<std::string>("t-" + std::to_string(++made)); };

  // An element that is no object names nobody, not even an empty identifier.
  EXPECT_EQ(login(state, {{"identifiant", ""}, {"pin_hash_hex", "aa"}}, kNow, token).status, 401);
  // "oui" is not the boolean true.
  EXPECT_EQ(login(state, login_body("odd"), kNow, token).status, 403);

  ASSERT_EQ(join(state, {{"code", "222222"}}, kNow, "192.168.1.20").status, 200);
  Answer first = login(state, login_body("oper"), kNow, token);
  ASSERT_EQ(first.status, 200) << first.body.dump();
  // The account as the collaborator's interface sees it: every member but the secrets.
  Json expected_account = snap["comptes"][1];
  for (const char* secret : {"sel_hex", "pin_hash_hex", "mot_de_passe_hash_hex"}) expected_account.erase(secret);
  expected_account["premier_acces"] = false;
  EXPECT_EQ(first.body["compte"], expected_account);
  Answer minimal = login(state, {{"identifiant", "min"}, {"pin_hash_hex", "aa"}}, kNow, token);
  ASSERT_EQ(minimal.status, 200);
  EXPECT_EQ(minimal.body["compte"], Json::parse(R"({"actif":true,"id":"c-min","identifiant":"min"})"));

  // The tombstones go to the collaborators as the owner sent them.
  Answer seen = snapshot_for(state, "t-1", kNow);
  ASSERT_EQ(seen.status, 200);
  EXPECT_EQ(seen.body["tombstones"], snap["tombstones"]);

  // The owner gets its lists back with only what the server changed.
  Json collected = collect_changes(state, kNow);
  Json accounts = snap["comptes"];
  accounts[1]["sel_hex"] = "s2";
  accounts[1]["pin_hash_hex"] = "p2";
  accounts[1]["mot_de_passe_hash_hex"] = "m2";
  accounts[1]["premier_acces"] = false;
  EXPECT_EQ(dump_compact(collected["comptes_maj"]), dump_compact(accounts));
  Json invitations = snap["invitations"];
  invitations[1]["statut"] = "consommee";
  invitations[2]["statut"] = "reservee";
  EXPECT_EQ(dump_compact(collected["invitations_maj"]), dump_compact(invitations));
  // The session made at login, as the owner's interface lists it.
  ASSERT_EQ(collected["sessions"].size(), 2u);
  EXPECT_EQ(dump_compact(collected["sessions"][1]),
            R"({"compte_id":"c-min","cree_le_ms":1800000000000,"derniere_activite_ms":1800000000000,)"
            R"("device_label":"Appareil collaborateur","expire_le_ms":1800086400000,"identifiant":"min",)"
            R"("nom_complet":"","revoquee":false,"role":"operateur","token":")" +
                sha256_hex("t-2") + R"("})");
}

}  // namespace records_test
