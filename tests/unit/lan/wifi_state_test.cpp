// The LAN rules against a WifiState, without sockets: sessions, authentication,
// join, login, snapshot, changes, collection and the state file's content.
#include <gtest/gtest.h>

#include <algorithm>
#include <optional>
#include <set>
#include <string>

#include "core/lan/tokens.hpp"
#include "core/lan/wifi_state.hpp"
#include "../../lan/lan_test_support.hpp"

using namespace kovari::lan;

namespace {

constexpr std::int64_t T0 = 1'800'000'000'000;       // a fixed "now"
constexpr std::string_view kPhone = "192.168.1.20";  // a collaborator's address

using kovari::lan::testing::hex64;

// The shared test account, with a member the server does not use (it must pass through).
Json account(const std::string& id, const std::string& identifiant, const std::string& role, bool actif = true) {
  Json a = kovari::lan::testing::lan_account(id, identifiant, role, actif);
  a["telephone_whatsapp"] = "+242 ";
  return a;
}

// Tests reach accounts by position, so this order matters: 0 owner Patron (no password hash), 1
// gest, 2 oper, 3 lect, 4 bizarre (role admin), 5 neuf (first access), 6 sansrole (no role
// member), 7 ancien (inactive). Every account except the owner carries the shared helper's hashes.
// login_as sends hex64('1') as the PIN and hex64('2') as the password, and tests expect that pair
// to be accepted.
Json snapshot() {
  Json owner = account("c-owner", "Patron", "proprietaire");
  // With no password hash, salt_lookup reports a_mot_de_passe false and login accepts an empty
  // password for this account.
  owner.erase("mot_de_passe_hash_hex");
  Json newcomer = account("c-new", "neuf", "operateur");
  // premier_acces true makes login demand new salt, PIN and password hashes before it opens a
  // session (see FirstAccessReplacesTheSecretsOnceAndConsumesTheCode).
  newcomer["premier_acces"] = true;
  Json no_role = account("c-none", "sansrole", "");
  // With no role member, the login answer's compte has no role and the session falls back to
  // operateur. Writes are still refused, because the role is read from the account.
  no_role.erase("role");
  // Invitation order matters too. 111111 is active until T0 + 900000 (15 minutes). 222222 is
  // reserved, names an id with no account and is found through its identifier OPER. 333333 expired
  // one ms before T0. 444444 is consumed and 555555 cancelled. 666666 points at the inactive
  // account and 777777 at an id with no account. r1 is held at version 5 and r9 has a tombstone.
  // ignored_member shows that unknown top-level members are dropped.
  return Json::object(
      {{"app_nom", "KOVARI Trelix"},
       {"app_version", "1.0.1"},
       {"identifiant_paquet", "com.kovari.trelix"},
       {"structure", {{"nomOrganisme", "Atelier Test"}, {"pays", "CG"}}},
       {"comptes", Json::array({owner, account("c-gest", "gest", "gestionnaire"), account("c-op", "oper", "operateur"),
                                account("c-lect", "lect", "lecteur"), account("c-odd", "bizarre", "admin"), newcomer,
                                no_role, account("c-old", "ancien", "operateur", false)})},
       {"invitations",
        Json::array({{{"code", "111111"},
                      {"collaborateur_id", "c-op"},
                      {"identifiant", "oper"},
                      {"expire_le_ms", T0 + 900000},
                      {"statut", "active"}},
                     {{"code", "222222"},
                      {"collaborateur_id", "c-x"},
                      {"identifiant", "OPER"},
                      {"expire_le_ms", 0},
                      {"statut", "reservee"}},
                     {{"code", "333333"}, {"collaborateur_id", "c-op"}, {"expire_le_ms", T0 - 1}, {"statut", "active"}},
                     {{"code", "444444"}, {"collaborateur_id", "c-op"}, {"statut", "consommee"}},
                     {{"code", "555555"}, {"collaborateur_id", "c-op"}, {"statut", "annulee"}},
                     {{"code", "666666"}, {"collaborateur_id", "c-old"}, {"statut", "active"}},
                     {{"code", "777777"}, {"collaborateur_id", "c-gone"}, {"statut", "active"}}})},
       {"tables",
        {{"fiches_reparations", Json::array({{{"id", "r1"},
                                              {"client", "A"},
                                              {"version_enregistrement", 5},
                                              {"cree_le", "2026-01-01T00:00:00.000Z"}}})},
         {"caisse_electro", Json::array()}}},
       {"tombstones",
        Json::array({{{"table", "fiches_reparations"}, {"id", "r9"}, {"deleted_at", "x"}, {"deleted_by", "y"}}})},
       {"ignored_member", 1}});
}

// Fixture holding one WifiState loaded with snapshot(), plus counters that let tests see what
// login and mutate were asked to do.
struct Lan {
  WifiState state;
  // Counts calls to the token source given to login. A refused login must leave it at 0, showing
  // that refusals happen before a token is drawn.
  int tokens_made = 0;
  // A fresh WifiState is at revision 1, so after this snapshot every fixture starts at revision 2.
  Lan() { apply_snapshot(state, snapshot()); }

  Answer login_body(Json body, std::int64_t now = T0) {
    return login(state, body, now, [this] {
      ++tokens_made;
      return new_session_token();
    });
  }
  // Logs in with the PIN and password hashes the fixture accounts accept and returns the token. On
  // failure the EXPECT records the answer and "" comes back, which later calls reject as a missing
  // token.
  std::string login_as(const std::string& identifiant, std::int64_t now = T0) {
    Json body = {{"identifiant", identifiant}, {"pin_hash_hex", hex64('1')}, {"mot_de_passe_hash_hex", hex64('2')}};
    Answer a = login_body(body, now);
    EXPECT_EQ(a.status, 200) << a.body.dump();
    return a.body.value("token", "");
  }
  // Builds an upsert on fiches_reparations with a fresh op_uuid (op-1, op-2, ... per fixture).
  // update lets extra replace the table or op_uuid and add record, base_version or force.
  Answer upsert(const std::string& token, Json extra, std::int64_t now = T0) {
    Json body = {{"type", "upsert"}, {"table", "fiches_reparations"}, {"op_uuid", "op-" + std::to_string(++ops)}};
    body.update(extra);
    return mutate(state, token, body, now);
  }
  int ops = 0;
};

}  // namespace

TEST(WifiState, SnapshotTakesKnownMembersOfTheRightTypeAndRaisesTheRevision) {
  WifiState s;
  // A default WifiState starts at revision 1, and each applied snapshot adds one.
  EXPECT_EQ(s.revision, 1u);
  apply_snapshot(s, snapshot());
  EXPECT_EQ(s.revision, 2u);
  EXPECT_EQ(s.app_nom, "KOVARI Trelix");
  EXPECT_EQ(s.identifiant_paquet, "com.kovari.trelix");
  EXPECT_EQ(s.accounts.size(), 8u);
  // Each member here has the wrong type: app_nom is a number, structure and comptes are strings,
  // tables is an array. Each is ignored and the earlier values stay, yet the revision still rises
  // to 3.
  apply_snapshot(s, Json::object({{"app_nom", 3}, {"structure", "x"}, {"comptes", "x"}, {"tables", Json::array()}}));
  EXPECT_EQ(s.revision, 3u);
  EXPECT_EQ(s.app_nom, "KOVARI Trelix");
  EXPECT_EQ(s.structure["nomOrganisme"], "Atelier Test");
  EXPECT_EQ(s.accounts.size(), 8u);
  EXPECT_TRUE(s.tables.contains("fiches_reparations"));
  // server_info's body is compact with keys in ascending order. structure_nom is taken from
  // structure.nomOrganisme and the revision is the current one.
  EXPECT_EQ(
      server_info(s).body.dump(),
      R"({"app_nom":"KOVARI Trelix","app_version":"1.0.1","mode_principal":true,"revision":3,"structure_nom":"Atelier Test"})");
  // With no snapshot ever applied, structure_nom falls back to a default name.
  EXPECT_EQ(server_info(WifiState{}).body["structure_nom"], "Mon Entreprise");
}

TEST(WifiState, ActiveSessionIdleLimitIsInclusive) {
  Json session = {{"token_sha256", hex64('a')},
                  {"revoquee", false},
                  {"expire_le_ms", T0 + kSessionLifetimeMs},
                  {"derniere_activite_ms", T0}};
  // The idle limit is inclusive: 300000 ms (five minutes) since the last activity is accepted,
  // 300001 ms is not.
  EXPECT_TRUE(is_active_session(session, T0 + 300000));
  EXPECT_FALSE(is_active_session(session, T0 + 300001));
  // An activity time after now counts as zero idle time, so the session stays active.
  session["derniere_activite_ms"] = T0 + 5000;  // in the future: idle 0
  EXPECT_TRUE(is_active_session(session, T0));
  // A missing activity time counts as idle since time zero, which is far past the limit.
  session.erase("derniere_activite_ms");  // absent: idle = now
  EXPECT_FALSE(is_active_session(session, T0));
  session["derniere_activite_ms"] = T0;
  // Expiry must be strictly greater than now: expire_le_ms equal to now is refused.
  session["expire_le_ms"] = T0;  // must be greater than now
  EXPECT_FALSE(is_active_session(session, T0));
  // A non-numeric expiry is refused even at a time before T0.
  session["expire_le_ms"] = "later";
  EXPECT_FALSE(is_active_session(session, T0 - 1));
}

TEST(WifiState, AuthenticationRefusalsInOrderAndRevocationSticks) {
  Lan lan;
  std::string token = lan.login_as("oper");
  // Reads the erreur member, or "" when the answer has none.
  auto msg = [](const Answer& a) { return a.body.value("erreur", ""); };

  // The checks run in order: a missing token is reported before any session lookup.
  EXPECT_EQ(msg(snapshot_for(lan.state, "", T0)), "Jeton de session manquant.");
  // A well-formed hash-length token that matches no session gets the unknown-session message.
  EXPECT_EQ(msg(snapshot_for(lan.state, hex64('f'), T0)), "Session inconnue ou expirée.");
  // Exactly 300000 ms after login is still accepted, and this read moves derniere_activite_ms to
  // T0 + 300000.
  EXPECT_EQ(snapshot_for(lan.state, token, T0 + 300000).status, 200);
  // The read above refreshed the activity time: 300 000 ms more is still fine, one more is not.
  EXPECT_EQ(snapshot_for(lan.state, token, T0 + 600000).status, 200);
  // T0 + 900001 is 300001 ms after the read at T0 + 600000, one ms past the limit, so the answer
  // is 401 with the idle message.
  Answer idle = snapshot_for(lan.state, token, T0 + 900001);
  EXPECT_EQ(idle.status, 401);
  EXPECT_EQ(msg(idle), "Session expirée après 5 minutes d'inactivité.");
  // Refusing a session for idleness also marks it revoked. The next call, even one ms later,
  // reports revocation instead of idleness.
  EXPECT_EQ(msg(snapshot_for(lan.state, token, T0 + 900002)), "Session révoquée par le Propriétaire.");

  // A second session kept busy: a read every 250000 ms stays under the idle limit, so only the
  // 24-hour lifetime can end it.
  std::string day = lan.login_as("oper");
  for (std::int64_t t = T0 + 250000; t < T0 + kSessionLifetimeMs; t += 250000)
    ASSERT_EQ(snapshot_for(lan.state, day, t).status, 200);
  // One ms past the maximum lifetime gets the lifetime message, and the session is revoked as well
  // (see the next check).
  EXPECT_EQ(msg(snapshot_for(lan.state, day, T0 + kSessionLifetimeMs + 1)),
            "Session expirée (durée maximale de 24 heures atteinte).");
  // Even with the clock set back, the session stays refused.
  EXPECT_EQ(msg(snapshot_for(lan.state, day, T0)), "Session révoquée par le Propriétaire.");
}

TEST(WifiState, AccountRemovedOrRevokedByTheOwner) {
  Lan lan;
  std::string op = lan.login_as("oper");
  std::string gest = lan.login_as("gest");
  Json snap = snapshot();
  // The owner revokes "oper" and the account "gest" disappears from a later snapshot.
  snap["comptes"][2]["actif"] = false;
  // A snapshot carrying only comptes replaces the accounts and sets oper inactive. oper's session
  // then reads as revoked. The body lacks table and op_uuid, yet the answer is the session error,
  // so authentication runs before the mutation parameters are checked.
  apply_snapshot(lan.state, Json::object({{"comptes", snap["comptes"]}}));
  EXPECT_EQ(mutate(lan.state, op, {{"type", "upsert"}}, T0).body["erreur"], "Session révoquée par le Propriétaire.");

  // A separate fixture, so the accounts are changed directly instead of through a snapshot.
  Lan other;
  std::string t = other.login_as("gest");
  // Without replacing the accounts through the snapshot (no sweep), authentication still checks them.
  other.state.accounts[1].active = false;
  Answer a = snapshot_for(other.state, t, T0);
  EXPECT_EQ(a.body["erreur"], "Ce compte a été révoqué par le Propriétaire.");
  EXPECT_EQ(snapshot_for(other.state, t, T0).body["erreur"], "Session révoquée par le Propriétaire.");

  // Erasing index 2 removes oper, and later indexes shift down by one.
  std::string o2 = other.login_as("oper");
  other.state.accounts.erase(other.state.accounts.begin() + 2);
  EXPECT_EQ(snapshot_for(other.state, o2, T0).body["erreur"], "Compte collaborateur introuvable.");
  EXPECT_FALSE(*other.state.sessions.back().revoked);
  (void)gest;
}

TEST(WifiState, SaltLookup) {
  Lan lan;
  // The identifier is trimmed and matched without regard to case: "  OPER " finds oper. The body
  // is compact with sorted keys and carries the account's salt.
  Answer ok = salt_lookup(lan.state, "  OPER ");
  EXPECT_EQ(ok.body.dump(),
            R"({"a_mot_de_passe":true,"ok":true,"premier_acces":false,"sel_hex":"55555555555555555555555555555555"})");
  // The owner account has no password hash, so a_mot_de_passe is false.
  EXPECT_EQ(salt_lookup(lan.state, "patron").body["a_mot_de_passe"], false);
  EXPECT_EQ(salt_lookup(lan.state, "neuf").body["premier_acces"], true);
  // An unknown identifier gets 404 and ok false.
  Answer missing = salt_lookup(lan.state, "personne");
  EXPECT_EQ(missing.status, 404);
  EXPECT_EQ(missing.body.dump(),
            R"({"erreur":"Identifiant collaborateur introuvable sur l'appareil maître.","ok":false})");
  // An inactive account gets 403 instead of its salt.
  Answer revoked = salt_lookup(lan.state, "ancien");
  EXPECT_EQ(revoked.status, 403);
  EXPECT_EQ(revoked.body["erreur"], "Ce compte a été révoqué par le Propriétaire.");
}

TEST(WifiState, JoinWithAnInvitationCode) {
  Lan lan;
  // The cases run in order against one state. 333333 appears twice: the first call marks it
  // expired, and the second still gets the same expiry message.
  struct Case {
    const char* code;
    int status;
    const char* erreur;
  } cases[] = {
      {"000000", 404, "Code d'invitation introuvable sur l'appareil maître."},
      {"444444", 400, "Cette invitation a déjà été utilisée."},
      {"555555", 400, "Cette invitation a été annulée."},
      {"333333", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire."},
      {"333333", 400, "Cette invitation de 15 minutes a expiré. Demandez-en une nouvelle au propriétaire."},
      {"666666", 403, "Ce compte collaborateur a été révoqué."},
      {"777777", 404, "Compte collaborateur associé introuvable."},
  };
  for (const auto& c : cases) {
    // The last argument is the requester's address. No check in this test looks at it.
    Answer a = join(lan.state, {{"code", c.code}}, T0, kPhone);
    EXPECT_EQ(a.status, c.status) << c.code;
    EXPECT_EQ(a.body["erreur"], c.erreur) << c.code;
  }
  // Invitation index 2 (333333) had its status rewritten to expiree. invitations_changed is set so
  // that the owner collects the new status.
  EXPECT_EQ(lan.state.invitations[2].status, "expiree");
  EXPECT_TRUE(lan.state.invitations_changed);

  // The trailing space in the code is trimmed. The answer describes the invited account and opens
  // no session.
  Answer ok = join(lan.state, {{"code", "111111 "}, {"device_label", "x"}}, T0, kPhone);
  EXPECT_EQ(ok.status, 200);
  EXPECT_EQ(
      ok.body.dump(),
      R"({"a_mot_de_passe":true,"identifiant":"oper","nom_complet":"Nom oper","ok":true,"premier_acces":false,"role":"operateur","sel_hex":"55555555555555555555555555555555"})");
  EXPECT_EQ(lan.state.invitations[0].status, "reservee");
  EXPECT_TRUE(ok.save_state) << "a changed invitation waits in the state file for the owner";
  // A reserved invitation that has not expired can be joined again.
  EXPECT_EQ(join(lan.state, {{"code", "111111"}}, T0, kPhone).status, 200);  // reserved, still in time
  // Matched by the identifier (any case) when the id names nobody.
  EXPECT_EQ(join(lan.state, {{"code", "222222"}}, T0 + 1'000'000'000, kPhone).body["identifiant"], "oper");
  // Not a JSON object: an empty code.
  EXPECT_EQ(join(lan.state, Json::object(), T0, kPhone).status, 404);
  // No join, successful or refused, opened a session.
  EXPECT_TRUE(lan.state.sessions.empty());
}

TEST(WifiState, LoginChecksHashesAndOpensASession) {
  Lan lan;
  // Sends a body through the fixture's login. The refusals below each check only the first failing
  // step.
  auto refuse = [&](Json body) { return lan.login_body(std::move(body)); };
  // An unknown identifier gets 401.
  Answer a = refuse({{"identifiant", "nobody"}});
  EXPECT_EQ(a.status, 401);
  EXPECT_EQ(a.body["erreur"], "Identifiant introuvable sur l'appareil maître.");
  // An inactive account is refused with 403 before the hashes matter. Its message differs from
  // salt_lookup's.
  a = refuse({{"identifiant", "ancien"}, {"pin_hash_hex", hex64('1')}});
  EXPECT_EQ(a.status, 403);
  EXPECT_EQ(a.body["erreur"], "Ce compte collaborateur a été révoqué par le Propriétaire.");
  // An empty PIN hash is refused like a wrong one.
  EXPECT_EQ(refuse({{"identifiant", "oper"}, {"pin_hash_hex", ""}}).body["erreur"], "Code PIN incorrect.");
  EXPECT_EQ(refuse({{"identifiant", "oper"}, {"pin_hash_hex", hex64('3')}}).body["erreur"], "Code PIN incorrect.");
  // The password is checked only after the PIN passes.
  EXPECT_EQ(
      refuse({{"identifiant", "oper"}, {"pin_hash_hex", hex64('1')}, {"mot_de_passe_hash_hex", ""}}).body["erreur"],
      "Mot de passe incorrect.");
  // No refusal drew a token or stored a session.
  EXPECT_EQ(lan.tokens_made, 0);
  EXPECT_TRUE(lan.state.sessions.empty());

  // No password on the account: an empty one is accepted. Identifier in capitals with spaces.
  Answer owner = lan.login_body({{"identifiant", "  PATRON "},
                                 {"pin_hash_hex", hex64('1')},
                                 {"mot_de_passe_hash_hex", ""},
                                 {"device_label", std::string(100, 'x')}});
  // save_state is set because a session was added and has to reach the state file.
  ASSERT_EQ(owner.status, 200);
  EXPECT_TRUE(owner.save_state);
  // A session token is 64 characters long.
  std::string token = owner.body["token"];
  EXPECT_EQ(token.size(), 64u);
  // The returned compte leaves out the salt and the PIN hash but keeps other members.
  EXPECT_FALSE(owner.body["compte"].contains("sel_hex"));
  EXPECT_FALSE(owner.body["compte"].contains("pin_hash_hex"));
  EXPECT_EQ(owner.body["compte"]["telephone_whatsapp"], "+242 ");
  EXPECT_EQ(owner.body["structure"]["nomOrganisme"], "Atelier Test");
  EXPECT_EQ(owner.body["revision"], lan.state.revision);

  // The stored session, read through both Json members and fields below.
  const Json& session = lan.state.sessions.back();
  // The 100-character device label is cut to 80 characters.
  EXPECT_EQ(session["device_label"], std::string(80, 'x'));
  EXPECT_EQ(session["compte_id"], "c-owner");
  // The session stores the identifier as written on the account, not the "  PATRON " that was
  // sent.
  EXPECT_EQ(session["identifiant"], "Patron");
  EXPECT_EQ(session["role"], "proprietaire");
  EXPECT_EQ(session["cree_le_ms"], T0);
  EXPECT_EQ(session["derniere_activite_ms"], T0);
  EXPECT_EQ(session["expire_le_ms"], T0 + kSessionLifetimeMs);
  EXPECT_EQ(session["revoquee"], false);
  // The session keeps only the token's hash.
  EXPECT_FALSE(session.contains("token"));
  // Only the SHA-256 hex of the token is kept, so a session can be found later by hashing the
  // presented token.
  EXPECT_EQ(session["token_sha256"], sha256_hex(token));

  // device_label is a number here, so the default label is used.
  Answer defaults = lan.login_body({{"identifiant", "sansrole"},
                                    {"pin_hash_hex", hex64('1')},
                                    {"mot_de_passe_hash_hex", hex64('2')},
                                    {"device_label", 5}});
  EXPECT_EQ(lan.state.sessions.back().device_label, "Appareil collaborateur");
  // An account with no role gives its session the role operateur, and the compte in the answer
  // stays without a role.
  EXPECT_EQ(lan.state.sessions.back().role, "operateur");
  EXPECT_FALSE(defaults.body["compte"].contains("role"));

  lan.state.accounts_changed = false;
  // An ordinary login of oper still succeeds after the flag is reset.
  Answer broken = lan.login_body(
      {{"identifiant", "oper"}, {"pin_hash_hex", hex64('1')}, {"mot_de_passe_hash_hex", hex64('2')}}, T0);
  EXPECT_EQ(broken.status, 200);
  // A failing random source refuses the login and changes nothing.
  Answer no_random = login(lan.state,
                           {{"identifiant", "neuf"},
                            {"pin_hash_hex", hex64('1')},
                            {"mot_de_passe_hash_hex", hex64('2')},
                            {"nouveau_sel_hex", "s"},
                            {"nouveau_pin_hash_hex", "p"},
                            {"nouveau_mdp_hash_hex", "m"}},
                           T0, [] { return std::optional<std::string>(); });
  // An empty optional from the token source gives 500. Account 5 keeps first_access and
  // accounts_changed stays false, so the new secrets are not written when no token can be made.
  EXPECT_EQ(no_random.status, 500);
  EXPECT_TRUE(*lan.state.accounts[5].first_access);
  EXPECT_FALSE(lan.state.accounts_changed);
}

TEST(WifiState, FirstAccessReplacesTheSecretsOnceAndConsumesTheCode) {
  Lan lan;
  // nouveau_mdp_hash_hex is empty here, which is not enough for a first access. code_invite
  // carries spaces that are trimmed, since 111111 is consumed once the login succeeds.
  Json base = {{"identifiant", "neuf"},
               {"pin_hash_hex", hex64('1')},
               {"mot_de_passe_hash_hex", hex64('2')},
               {"nouveau_sel_hex", std::string(32, '9')},
               {"nouveau_pin_hash_hex", hex64('7')},
               {"nouveau_mdp_hash_hex", ""},
               {"code_invite", " 111111 "}};
  // The refusal gives 400 and changes nothing: the old PIN hash stays and invitation 111111 stays
  // active.
  Answer missing = lan.login_body(base);
  EXPECT_EQ(missing.status, 400);
  EXPECT_EQ(missing.body["erreur"],
            "Premier accès : vous devez définir votre nouveau mot de passe personnel (6+ caractères) et votre nouveau "
            "PIN à 6 chiffres.");
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, hex64('1'));
  EXPECT_EQ(lan.state.invitations[0].status, "active");

  // With all three new secrets present, the same body is accepted.
  base["nouveau_mdp_hash_hex"] = hex64('8');
  Answer ok = lan.login_body(base);
  ASSERT_EQ(ok.status, 200);
  // The answer already shows the account with premier_acces false.
  EXPECT_EQ(ok.body["compte"]["premier_acces"], false);
  const Json& acc = lan.state.accounts[5];
  EXPECT_EQ(acc["sel_hex"], std::string(32, '9'));
  EXPECT_EQ(acc["pin_hash_hex"], hex64('7'));
  EXPECT_EQ(acc["mot_de_passe_hash_hex"], hex64('8'));
  // The invitation named in code_invite moves from active to consommee.
  EXPECT_EQ(lan.state.invitations[0].status, "consommee");

  // A second login with the old hashes now fails its PIN test.
  EXPECT_EQ(lan.login_body(base).body["erreur"], "Code PIN incorrect.");

  // A snapshot pushed before the owner collected keeps the server's new hashes and invitation states.
  apply_snapshot(lan.state, snapshot());
  // Because accounts_changed and invitations_changed are set, the snapshot's old accounts and
  // invitation states do not replace the server's newer ones.
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, hex64('7'));
  EXPECT_EQ(lan.state.invitations[0].status, "consommee");
  // comptes_maj and invitations_maj carry the whole lists, so index 5 is the account neuf and
  // index 0 is invitation 111111.
  Json changes = collect_changes(lan.state, T0);
  EXPECT_EQ(changes["comptes_maj"][5]["mot_de_passe_hash_hex"], hex64('8'));
  EXPECT_EQ(changes["invitations_maj"][0]["statut"], "consommee");
  // Until the owner confirms it stored them, they are handed over again.
  EXPECT_EQ(collect_changes(lan.state, T0), changes);
  apply_snapshot(lan.state, snapshot());
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, hex64('7'));
  // Passing both counters from the collection clears both flags. No op_uuids are given because no
  // mutation is queued.
  confirm_changes(lan.state, {}, changes["comptes_jeton"].get<std::uint64_t>(),
                  changes["invitations_jeton"].get<std::uint64_t>());
  Json again = collect_changes(lan.state, T0);
  EXPECT_TRUE(again["comptes_maj"].is_null());
  EXPECT_TRUE(again["invitations_maj"].is_null());
  apply_snapshot(lan.state, snapshot());
  // With the flags cleared, the snapshot's accounts win again and the old PIN hash comes back.
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, hex64('1'));
}

TEST(WifiState, RolesDecideWhoMayWriteAndDelete) {
  Lan lan;
  // Deletes r1. Each case uses a fresh fixture, so r1 is still held when its delete runs.
  Json del = {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}};
  // Upserts a new record n1, so no version conflict can stand in for a role refusal.
  Json put = {{"record", {{"id", "n1"}}}};
  struct Case {
    const char* who;
    int upsert_status;
    int delete_status;
  } cases[] = {{"patron", 200, 200}, {"gest", 200, 200},    {"oper", 200, 403},
               {"lect", 403, 403},   {"bizarre", 403, 403}, {"sansrole", 403, 403}};
  for (const auto& c : cases) {
    Lan fresh;
    // The owner has no password hash, so an empty password is sent for patron only.
    Answer login = fresh.login_body({{"identifiant", c.who},
                                     {"pin_hash_hex", hex64('1')},
                                     {"mot_de_passe_hash_hex", std::string(c.who) == "patron" ? "" : hex64('2')}});
    std::string token = login.body["token"];
    EXPECT_EQ(fresh.upsert(token, put).status, c.upsert_status) << c.who;
    Json d = del;
    // A delete also needs an op_uuid. Without one it would fail on parameters instead of the role.
    d["op_uuid"] = "del-1";
    Answer deleted = mutate(fresh.state, token, d, T0);
    EXPECT_EQ(deleted.status, c.delete_status) << c.who;
    // Every role that may not write gets the lecteur message, including the unknown role admin and
    // sansrole. sansrole's session says operateur, but the account it reads has no role.
    if (c.upsert_status == 403) {
      EXPECT_EQ(deleted.body["erreur"], "Rôle Lecteur : accès strictement en lecture seule.");
    } else if (c.delete_status == 403) {
      EXPECT_EQ(deleted.body["erreur"], "Rôle Opérateur : suppression réservée au Gestionnaire ou au Propriétaire.");
    }
  }
  // The role is read from the current accounts, not from the session.
  std::string op = lan.login_as("oper");
  EXPECT_EQ(lan.upsert(op, put).status, 200);
  // Index 2 is oper. Demoting the account is enough to refuse the next write from an existing
  // session.
  lan.state.accounts[2].role = "lecteur";
  EXPECT_EQ(lan.upsert(op, put).status, 403);
}

TEST(WifiState, MutationParametersAndIdempotency) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // Joins the status and the error text so each refusal is checked in one comparison.
  auto erreur = [&](Json body) {
    Answer a = mutate(lan.state, t, body, T0);
    return std::to_string(a.status) + " " + a.body.value("erreur", "");
  };
  // A missing op_uuid and a non-string table give the same message.
  EXPECT_EQ(erreur({{"type", "upsert"}, {"table", "fiches_reparations"}}),
            "400 Paramètres de mutation incomplets (table/op_uuid).");
  EXPECT_EQ(erreur({{"type", "upsert"}, {"op_uuid", "x"}, {"table", 5}}),
            "400 Paramètres de mutation incomplets (table/op_uuid).");
  // An unknown type is refused, even when the table would also be refused (next check).
  EXPECT_EQ(erreur({{"type", "renommer"}, {"op_uuid", "x"}, {"table", "fiches_reparations"}}),
            "400 Type de mutation inconnu.");
  // The type is judged before the table's name.
  EXPECT_EQ(erreur({{"type", "renommer"}, {"op_uuid", "x"}, {"table", "comptes"}}), "400 Type de mutation inconnu.");
  // A record that is not an object counts as missing.
  EXPECT_EQ(erreur({{"type", "upsert"}, {"op_uuid", "x"}, {"table", "fiches_reparations"}, {"record", "r"}}),
            "400 Enregistrement manquant.");
  // An empty record id is refused.
  EXPECT_EQ(erreur({{"type", "upsert"}, {"op_uuid", "x"}, {"table", "fiches_reparations"}, {"record", {{"id", ""}}}}),
            "400 Identifiant d'enregistrement manquant.");
  // A delete needs an id at the top level of the body.
  EXPECT_EQ(erreur({{"type", "delete"}, {"op_uuid", "x"}, {"table", "fiches_reparations"}}),
            "400 Identifiant à supprimer manquant.");
  // Only module tables can be written. comptes is refused even for a writer, so roles cannot be
  // raised this way.
  EXPECT_EQ(erreur({{"type", "upsert"},
                    {"op_uuid", "x"},
                    {"table", "comptes"},
                    {"record", {{"id", "c-gest"}, {"role", "proprietaire"}}}}),
            "400 Table inconnue : seules les fiches des modules sont modifiables.");
  // Taken after the refusals, this is the base the accepted change below is measured against: one
  // accepted change should give rev + 1.
  std::uint64_t rev = lan.state.revision;
  EXPECT_TRUE(lan.state.mutation_queue.empty());
  EXPECT_EQ(lan.state.revision, rev);

  // stocks_composants is not in the snapshot's tables. An accepted upsert creates it.
  Json body = {
      {"type", "upsert"}, {"table", "stocks_composants"}, {"op_uuid", "same"}, {"record", {{"id", "s1"}, {"qte", 3}}}};
  Answer first = mutate(lan.state, t, body, T0);
  ASSERT_EQ(first.status, 200);
  // Same op_uuid, different content: the retry must not apply the new qte.
  body["record"]["qte"] = 4;
  Answer second = mutate(lan.state, t, body, T0 + 10);
  // The retry answer carries idempotent true and the current revision, with no record.
  EXPECT_EQ(second.body.dump(), R"({"idempotent":true,"ok":true,"revision":)" + std::to_string(rev + 1) + "}");
  EXPECT_TRUE(second.save_state) << "a retry saves again, in case the first answer's save failed";
  EXPECT_TRUE(second.durable);
  EXPECT_EQ(lan.state.mutation_queue.size(), 1u);
  // The stored record keeps qte 3 from the first call.
  EXPECT_EQ(lan.state.tables["stocks_composants"][0]["qte"], 3);
  EXPECT_EQ(lan.state.revision, rev + 1);
}

TEST(WifiState, UpsertVersionsConflictsAndForcedWrites) {
  Lan lan;
  std::string t = lan.login_as("oper");
  // The held r1 is at version 5. A change based on version 3 gets 409 with the held record under
  // current.
  Answer conflict = lan.upsert(t, {{"record", {{"id", "r1"}, {"client", "B"}}}, {"base_version", 3}});
  EXPECT_EQ(conflict.status, 409);
  EXPECT_EQ(conflict.body["conflit"], true);
  EXPECT_EQ(conflict.body["ok"], false);
  EXPECT_EQ(conflict.body["erreur"], "Conflit de version : cette fiche a été modifiée ailleurs.");
  EXPECT_EQ(conflict.body["current"]["version_enregistrement"], 5);
  EXPECT_EQ(conflict.body["current"]["client"], "A");
  // A refused change is not queued.
  EXPECT_TRUE(lan.state.mutation_queue.empty());

  // force true skips the version check.
  Answer forced =
      lan.upsert(t, {{"record", {{"id", "r1"}, {"client", "B"}, {"est_formation", true}, {"est_exemple", true}}},
                     {"base_version", 3},
                     {"force", true}});
  ASSERT_EQ(forced.status, 200);
  const Json& stored = forced.body["record"];
  // The stored version is one past the larger of the held version and base_version: held 5, base 3
  // gives 6.
  EXPECT_EQ(stored["version_enregistrement"], 6);
  // cree_le is kept from the held record. modifie_le is set to now.
  EXPECT_EQ(stored["cree_le"], "2026-01-01T00:00:00.000Z");
  EXPECT_EQ(stored["modifie_le"], iso_time_text(T0));
  // est_formation is stored as false even when sent true. est_exemple is kept as sent.
  EXPECT_EQ(stored["est_formation"], false);
  EXPECT_EQ(stored["est_exemple"], true);
  // The record stores the op_uuid of the change that wrote it. It is op-2 because the 409 above
  // used op-1.
  EXPECT_EQ(stored["op_uuid"], "op-2");
  // The record was replaced, not appended.
  EXPECT_EQ(lan.state.tables["fiches_reparations"].size(), 1u);

  // "force" counts only as the boolean true.
  EXPECT_EQ(lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 3}, {"force", "true"}}).status, 409);
  // held 6, base 7: the larger is 7, so the new version is 8. The upsert before this, with force
  // as the string "true", got 409 and op-3.
  EXPECT_EQ(lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 7}}).body["record"]["version_enregistrement"],
            8);
  // Without base_version there is no conflict.
  EXPECT_EQ(lan.upsert(t, {{"record", {{"id", "r1"}}}}).body["record"]["version_enregistrement"], 9);

  // A record not held starts at version 1, whatever version was sent. The cree_le sent is replaced
  // by the time of the write.
  Answer fresh =
      lan.upsert(t, {{"record", {{"id", "n1"}, {"version_enregistrement", 40}, {"cree_le", "old"}}}}, T0 + 1234);
  EXPECT_EQ(fresh.body["record"]["version_enregistrement"], 1);
  EXPECT_EQ(fresh.body["record"]["cree_le"], fresh.body["record"]["modifie_le"]);
  // T0 + 1234 is written in ISO form with milliseconds and a Z suffix.
  EXPECT_EQ(fresh.body["record"]["cree_le"], "2027-01-15T08:00:01.234Z");

  // An upsert removes the record's tombstone; the queue holds the stored records in order.
  lan.upsert(t, {{"record", {{"id", "r9"}}}});
  // Upserting r9 removed its tombstone, and no other tombstone was held.
  EXPECT_TRUE(lan.state.tombstones.empty());
  // Five queued items: op-2, op-4, op-5, op-6 (n1) and op-7 (r9). The two 409s were never queued.
  ASSERT_EQ(lan.state.mutation_queue.size(), 5u);
  // Each item records the session's identifier as utilisateur and the record as stored, with the
  // new version and times.
  EXPECT_EQ(lan.state.mutation_queue[0]->item["utilisateur"], "oper");
  EXPECT_EQ(lan.state.mutation_queue[0]->item["record"], forced.body["record"]);
}

TEST(WifiState, DeleteOfARecordThatMovedOnSinceItsSenderSawItIsAConflict) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // The op_uuid is made from extra's text, so each distinct extra is a new operation and not an
  // idempotent retry.
  auto del = [&](Json extra) {
    Json body = {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}, {"op_uuid", "d-" + extra.dump()}};
    for (auto& [k, v] : extra.items()) body[k] = v;
    return mutate(lan.state, t, body, T0);
  };
  // r1 is held at version 5: a delete made on version 3 would drop two changes nobody saw.
  Answer stale = del({{"base_version", 3}});
  // A delete based on an older version is refused like an upsert, and current shows the held
  // version.
  EXPECT_EQ(stale.status, 409);
  EXPECT_EQ(stale.body["conflit"], true);
  EXPECT_EQ(stale.body["current"]["version_enregistrement"], 5);
  // The record is not removed and nothing is queued.
  EXPECT_EQ(lan.state.tables["fiches_reparations"].size(), 1u);
  EXPECT_TRUE(lan.state.mutation_queue.empty());
  // force lets the stale delete through.
  EXPECT_EQ(del({{"base_version", 3}, {"force", true}}).status, 200);
}

TEST(WifiState, AChangeNamingAnotherOperationThanTheHeldOneIsAConflictWhateverItsVersion) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // The held r1 now names the owner's operation.
  lan.state.tables["fiches_reparations"][0]["op_uuid"] = "op-owner";
  // Same version number, but the sender edited another state of the record.
  Answer up = lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 5}, {"base_op_uuid", "op-phone"}});
  // The version matches, but base_op_uuid names another operation, so the upsert is refused.
  EXPECT_EQ(up.status, 409);
  // A delete with only a mismatching base_op_uuid, and no base_version, is refused too.
  Answer del = mutate(lan.state, t,
                      {{"type", "delete"},
                       {"table", "fiches_reparations"},
                       {"id", "r1"},
                       {"op_uuid", "d1"},
                       {"base_op_uuid", "op-phone"}},
                      T0);
  EXPECT_EQ(del.status, 409);
  // When both the version and the operation match the held record, the change goes through.
  EXPECT_EQ(lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 5}, {"base_op_uuid", "op-owner"}}).status, 200);
}

TEST(WifiState, DeleteOnTheVersionHeldGoesThrough) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // base_version equal to the held 5 is not stale, so the delete succeeds and empties the table.
  Answer a = mutate(
      lan.state, t,
      {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}, {"op_uuid", "d5"}, {"base_version", 5}}, T0);
  EXPECT_EQ(a.status, 200);
  EXPECT_TRUE(lan.state.tables["fiches_reparations"].empty());
}

TEST(WifiState, DeleteQueuesAndAddsItsTombstone) {
  Lan lan;
  std::string t = lan.login_as("gest");
  Answer a =
      mutate(lan.state, t, {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}, {"op_uuid", "d1"}}, T0);
  ASSERT_EQ(a.status, 200);
  // save_state is set so the queue and the tombstone reach the state file.
  EXPECT_TRUE(a.save_state);
  EXPECT_TRUE(lan.state.tables["fiches_reparations"].empty());
  // A record the server never held: accepted, queued, tombstoned.
  mutate(lan.state, t, {{"type", "delete"}, {"table", "caisse_electro"}, {"id", "zz"}, {"op_uuid", "d2"}}, T0);
  // Deleting r1 again after it is gone is still accepted and queued, at T0 + 5.
  mutate(lan.state, t, {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}, {"op_uuid", "d3"}}, T0 + 5);
  ASSERT_EQ(lan.state.mutation_queue.size(), 3u);
  // The item text is compact with sorted keys. It has no base members because zz was never held.
  EXPECT_EQ(lan.state.mutation_queue[1]->text,
            R"({"id":"zz","op_uuid":"d2","table":"caisse_electro","type":"delete","utilisateur":"gest"})");
  // One tombstone per table and id, the newest last.
  ASSERT_EQ(lan.state.tombstones.size(), 3u);
  // The second r1 delete replaced the first r1 tombstone, which leaves r9, zz, r1 in that order.
  // Only the newest r1 remains, stamped at T0 + 5 by gest.
  EXPECT_EQ(lan.state.tombstones[2].deleted_at, iso_time_text(T0 + 5));
  EXPECT_EQ(lan.state.tombstones[2].deleted_by, "gest");
  EXPECT_EQ(lan.state.tombstones[0].id, "r9");
}

TEST(WifiState, AppliedListKeepsTheNewestThousandUpserts) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // The ids cycle x0, x1, x2, so the table stays at three records while op-1 to op-1005 are
  // applied.
  for (int i = 0; i < 1005; ++i)
    ASSERT_EQ(lan.upsert(t, {{"record", {{"id", "x" + std::to_string(i % 3)}}}}).status, 200);
  // The list is capped at 1000. The five oldest entries, op-1 to op-5, are dropped, so it starts
  // at op-6.
  EXPECT_EQ(lan.state.applied_op_uuids.size(), 1000u);
  EXPECT_EQ(lan.state.applied_op_uuids.front(), "op-6");
  EXPECT_EQ(lan.state.applied_op_uuids.back(), "op-1005");
}

TEST(WifiState, QueuedChangesAreReplayedOntoANewSnapshotUntilConfirmed) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // Three changes are queued: an upsert of r1, an upsert into a table the snapshot lacks, and a
  // delete of k1.
  lan.upsert(t, {{"record", {{"id", "r1"}, {"client", "from LAN"}}}});
  lan.upsert(t, {{"table", "baremes_electro"}, {"record", {{"id", "b1"}}}});
  mutate(lan.state, t, {{"type", "delete"}, {"table", "caisse_electro"}, {"id", "k1"}, {"op_uuid", "d"}}, T0);

  Json snap = snapshot();
  // The next snapshot holds k1 and k2. Replaying the queued delete must leave only k2.
  snap["tables"]["caisse_electro"] = Json::array({{{"id", "k1"}}, {{"id", "k2"}}});
  apply_snapshot(lan.state, snap);
  // Applying the snapshot replays the queue on top, so r1 keeps the LAN client.
  EXPECT_EQ(lan.state.tables["fiches_reparations"][0]["client"], "from LAN");
  EXPECT_EQ(lan.state.tables["baremes_electro"].size(), 1u);  // missing table made for the item
  EXPECT_EQ(lan.state.tables["caisse_electro"].dump(), R"([{"id":"k2"}])");

  // collect_changes reports the queued mutations, the current revision and the one open session.
  Json changes = collect_changes(lan.state, T0);
  EXPECT_EQ(changes["mutations"].size(), 3u);
  EXPECT_EQ(changes["revision"], lan.state.revision);
  EXPECT_EQ(changes["sessions"].size(), 1u);
  // Collecting removes nothing: a second collection hands the same changes over.
  EXPECT_EQ(collect_changes(lan.state, T0), changes);
  apply_snapshot(lan.state, snapshot());
  // Unconfirmed changes are still replayed onto the next snapshot.
  EXPECT_EQ(lan.state.tables["fiches_reparations"][0]["client"], "from LAN");

  // Confirms every collected op_uuid. The nullopt counters leave the account and invitation flags
  // alone.
  std::set<std::string> stored;
  for (const auto& m : changes["mutations"]) stored.insert(m["op_uuid"].get<std::string>());
  Answer confirmed = confirm_changes(lan.state, stored, std::nullopt, std::nullopt);
  // restantes counts the queued items still waiting: 0 here.
  EXPECT_EQ(confirmed.body.dump(),
            R"({"ok":true,"restantes":0,"revision":)" + std::to_string(lan.state.revision) + "}");
  EXPECT_TRUE(confirmed.save_state);
  EXPECT_TRUE(collect_changes(lan.state, T0)["mutations"].empty());
  // Once the queue is empty, the snapshot's own records win, and the table that only a queued item
  // created is gone.
  apply_snapshot(lan.state, snapshot());
  EXPECT_EQ(lan.state.tables["fiches_reparations"][0]["client"], "A");
  EXPECT_FALSE(lan.state.tables.contains("baremes_electro"));
}

TEST(WifiState, SessionsSeenByTheOwnerCarryTheHashAsTheirRevocationHandle) {
  Lan lan;
  std::string a = lan.login_as("oper");
  std::string b = lan.login_as("gest");
  std::string c = lan.login_as("patron");
  Json status = status_record(lan.state, true, T0);
  EXPECT_EQ(status["url_base"], "http://127.0.0.1:47820");
  ASSERT_EQ(status["sessions"].size(), 3u);
  // Each session's revocation handle is the SHA-256 of its token, given under token. token_sha256
  // itself is not exposed.
  std::string handle = status["sessions"][0]["token"];
  EXPECT_EQ(handle, sha256_hex(a));
  EXPECT_FALSE(status["sessions"][0].contains("token_sha256"));
  EXPECT_EQ(status_record(lan.state, false, T0)["url_base"], "");

  // Revoking works with either the handle or the token. An empty or unknown value matches nothing.
  // Revoked sessions leave the list, so only c's session remains.
  revoke_token(lan.state, handle);  // the owner's interface revokes with the handle
  revoke_token(lan.state, b);       // the token itself works too
  revoke_token(lan.state, "");
  revoke_token(lan.state, "nothing");
  EXPECT_EQ(status_record(lan.state, true, T0)["sessions"].size(), 1u);
  EXPECT_EQ(snapshot_for(lan.state, a, T0).body["erreur"], "Session révoquée par le Propriétaire.");

  // Over HTTP, logout needs the token itself: the handle is not a credential.
  logout(lan.state, sha256_hex(c));
  // Logging out with the hash did not end c's session.
  EXPECT_EQ(snapshot_for(lan.state, c, T0).status, 200);
  // Logout with the token ends the session and asks for a save.
  EXPECT_TRUE(logout(lan.state, c).save_state);
  EXPECT_EQ(snapshot_for(lan.state, c, T0).status, 401);
  // A token's hash is not accepted as a token, so a's handle alone cannot authenticate.
  EXPECT_EQ(snapshot_for(lan.state, sha256_hex(a), T0).body["erreur"], "Session inconnue ou expirée.");
}

TEST(WifiState, StateFileContentRoundTripAndLoadRules) {
  Lan lan;
  std::string live = lan.login_as("oper");
  std::string gone = lan.login_as("gest");
  revoke_token(lan.state, gone);
  lan.upsert(live, {{"record", {{"id", "q"}}}});
  // The file has eight top-level members, and its first key in ascending order is
  // applied_op_uuids.
  Json file = Json::parse(state_file_content(lan.state).text());
  EXPECT_EQ(file.size(), 8u);
  EXPECT_EQ(file.begin().key(), "applied_op_uuids");
  // state_file_content writes the same text as dump_compact: compact, keys ascending.
  EXPECT_EQ(state_file_content(lan.state).text(), dump_compact(file)) << "compact, keys ascending";
  EXPECT_EQ(file["sessions"].size(), 2u);
  // The file never holds a raw token, only hashes.
  EXPECT_EQ(dump_compact(file).find(live), std::string::npos);

  // A session written in an older form, with its token in the clear, and an expired one.
  file["sessions"].push_back({{"token", "legacy-token"},
                              {"compte_id", "c-op"},
                              {"expire_le_ms", T0 + 10},
                              {"derniere_activite_ms", T0},
                              {"revoquee", false}});
  // An expired session, which loading must drop.
  file["sessions"].push_back({{"token_sha256", hex64('e')}, {"expire_le_ms", T0 - 1}, {"revoquee", false}});
  // The revision saved by a run.
  file["revision"] = 999;

  WifiState restarted;
  apply_snapshot(restarted, snapshot());
  // Loading happens after the snapshot, as it does at a restart.
  load_state_file_content(restarted, file, T0);
  // Past every revision the last run could have answered since it saved 999.
  EXPECT_EQ(restarted.revision, 999u + kRevisionsPerRun);
  // The live session and the old clear-token one remain. The revoked and expired sessions are
  // dropped.
  ASSERT_EQ(restarted.sessions.size(), 2u);  // the revoked and the expired ones stay behind
  // The single upsert's op_uuid came back from the file.
  EXPECT_EQ(restarted.applied_op_uuids, std::vector<std::string>{"op-1"});
  EXPECT_EQ(snapshot_for(restarted, live, T0 + 1).status, 200);
  // A session written with its token in the clear is stored again as the token's hash, and the
  // clear token is not kept.
  EXPECT_EQ(restarted.sessions[1].token_sha256, sha256_hex("legacy-token"));
  EXPECT_FALSE(Json(restarted.sessions[1]).contains("token"));
  // That old session still authenticates with its original token.
  EXPECT_EQ(snapshot_for(restarted, "legacy-token", T0 + 1).status, 200);

  // A smaller revision never lowers ours; junk is ignored.
  load_state_file_content(restarted, Json::object({{"revision", 3}, {"sessions", "x"}, {"applied_op_uuids", {1, "a"}}}),
                          T0);
  // Revision 3 does not lower the current revision. A non-array sessions member leaves no
  // sessions, and non-string entries in applied_op_uuids are skipped.
  EXPECT_EQ(restarted.revision, 999u + kRevisionsPerRun);
  EXPECT_TRUE(restarted.sessions.empty());
  EXPECT_EQ(restarted.applied_op_uuids, std::vector<std::string>{"a"});
}

TEST(WifiState, ConflictCheckAtTheHeldVersion) {
  Lan lan;
  std::string t = lan.login_as("oper");
  // Based on an older version: refused. Based on the held version itself: accepted.
  EXPECT_EQ(lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 4}}).status, 409);
  // A change based on the held version 5 is accepted and becomes version 6.
  Answer same = lan.upsert(t, {{"record", {{"id", "r1"}}}, {"base_version", 5}});
  ASSERT_EQ(same.status, 200) << same.body.dump();
  EXPECT_EQ(same.body["record"]["version_enregistrement"], 6);
}

TEST(WifiState, QueueItemsNameTheRecordTheServerHeld) {
  Lan lan;
  Json snap = snapshot();
  // r2 is held at version 3 by the owner's operation. r3 has no version, which counts as 1.
  snap["tables"]["fiches_reparations"].push_back(
      {{"id", "r2"}, {"op_uuid", "owner-op"}, {"version_enregistrement", 3}});
  snap["tables"]["fiches_reparations"].push_back({{"id", "r3"}, {"op_uuid", "owner-r3"}});  // no version: 1
  apply_snapshot(lan.state, snap);
  std::string t = lan.login_as("gest");
  // Returns a queued item's Json by index. at() throws if the queue is shorter than expected.
  auto item = [&](std::size_t i) { return lan.state.mutation_queue.at(i)->item; };

  // Each queued item names what the server held before the change: r1 at version 5 with no
  // op_uuid, r2 at 3 with owner-op, n1 nothing.
  lan.upsert(t, {{"record", {{"id", "r1"}}}});  // held at version 5, no op_uuid
  lan.upsert(t, {{"record", {{"id", "r2"}}}});  // held at version 3 by the owner's op
  lan.upsert(t, {{"record", {{"id", "n1"}}}});  // new record
  // A record made by a queued change, replayed onto the owner's next snapshot.
  apply_snapshot(lan.state, snap);
  // The snapshot replay recreated n1 from op-3, so this upsert's item names op-3 at version 1.
  lan.upsert(t, {{"record", {{"id", "n1"}, {"client", "again"}}}});
  // Deleting a held record names its op_uuid and version. Deleting one never held names neither.
  mutate(lan.state, t, {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r3"}, {"op_uuid", "d-held"}}, T0);
  mutate(lan.state, t, {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "none"}, {"op_uuid", "d-none"}},
         T0);

  struct Expected {
    std::optional<std::string> base_op_uuid;
    std::optional<int> base_version;
  } expected[] = {{std::nullopt, 5}, {"owner-op", 3}, {std::nullopt, std::nullopt},
                  {"op-3", 1},       {"owner-r3", 1}, {std::nullopt, std::nullopt}};
  // The six items are compared in queue order against the table above.
  ASSERT_EQ(lan.state.mutation_queue.size(), std::size(expected));
  for (std::size_t i = 0; i < std::size(expected); ++i) {
    Json it = item(i);
    if (expected[i].base_op_uuid)
      EXPECT_EQ(it["base_op_uuid"], *expected[i].base_op_uuid) << i;
    else
      EXPECT_FALSE(it.contains("base_op_uuid")) << i << " " << it.dump();
    if (expected[i].base_version)
      EXPECT_EQ(it["base_version"], *expected[i].base_version) << i;
    else
      EXPECT_FALSE(it.contains("base_version")) << i << " " << it.dump();
  }
  // The tags travel with the collected changes.
  EXPECT_EQ(collect_changes(lan.state, T0)["mutations"][1]["base_op_uuid"], "owner-op");
}

TEST(WifiState, AnIdenticalSnapshotKeepsTheRevision) {
  Lan lan;
  // Passing the snapshot's text lets an identical text be recognised and skipped.
  std::string text = dump_compact(snapshot());
  apply_snapshot(lan.state, snapshot(), text);
  const std::uint64_t rev = lan.state.revision;
  // Two more applications of the same text leave the revision alone.
  apply_snapshot(lan.state, snapshot(), text);
  apply_snapshot(lan.state, snapshot(), text);
  EXPECT_EQ(lan.state.revision, rev);

  Json other = snapshot();
  other["structure"]["nomOrganisme"] = "Autre";
  // Different text is applied and raises the revision by one.
  apply_snapshot(lan.state, other, dump_compact(other));
  EXPECT_EQ(lan.state.revision, rev + 1);
  EXPECT_EQ(lan.state.structure["nomOrganisme"], "Autre");

  // A change accepted since: the same text is applied again (its queue replayed).
  std::string t = lan.login_as("gest");
  // An accepted change since the last application raises the revision. The same text is then
  // applied again, so the queue is replayed (+1), and a further repeat is skipped.
  lan.upsert(t, {{"record", {{"id", "n1"}}}});
  const std::uint64_t after_change = lan.state.revision;
  apply_snapshot(lan.state, other, dump_compact(other));
  EXPECT_EQ(lan.state.revision, after_change + 1);
  apply_snapshot(lan.state, other, dump_compact(other));
  EXPECT_EQ(lan.state.revision, after_change + 1);

  // A confirmation that lets the owner's accounts in again: the same text counts again.
  lan.login_body({{"identifiant", "neuf"},
                  {"pin_hash_hex", hex64('1')},
                  {"mot_de_passe_hash_hex", hex64('2')},
                  {"nouveau_sel_hex", "s"},
                  {"nouveau_pin_hash_hex", "p"},
                  {"nouveau_mdp_hash_hex", "m"}});
  // The first-access login above changed account 5. The snapshot is applied, but the server's new
  // PIN hash stays.
  apply_snapshot(lan.state, other, dump_compact(other));
  ASSERT_TRUE(lan.state.accounts_changed);
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, "p");
  // Confirming the current accounts counter clears the flag. The same text is then applied again,
  // and the owner's PIN hash comes back.
  confirm_changes(lan.state, {}, lan.state.accounts_counter, std::nullopt);
  apply_snapshot(lan.state, other, dump_compact(other));
  EXPECT_EQ(lan.state.accounts[5].pin_hash_hex, hex64('1'));
}

TEST(WifiState, ConfirmationDropsStoredChangesAndClearsOnlyUnchangedFlags) {
  Lan lan;
  std::string t = lan.login_as("gest");
  lan.upsert(t, {{"record", {{"id", "a"}}}});
  lan.upsert(t, {{"record", {{"id", "b"}}}});
  // Joining reserves 111111, which sets invitations_changed and makes the invitations counter 1.
  ASSERT_EQ(join(lan.state, {{"code", "111111"}}, T0, kPhone).status, 200);
  // No account changed, so the accounts counter is 0 and comptes_maj is null. invitations_maj
  // carries the list.
  Json first = collect_changes(lan.state, T0);
  EXPECT_EQ(first["invitations_jeton"], 1);
  EXPECT_EQ(first["comptes_jeton"], 0);
  EXPECT_EQ(first["comptes_maj"], nullptr);
  ASSERT_TRUE(first["invitations_maj"].is_array());

  // Meanwhile another invitation changes and another change arrives.
  ASSERT_EQ(join(lan.state, {{"code", "222222"}}, T0, kPhone).status, 200);
  // After the collection, 222222 is reserved (counter 2) and op-3 is queued.
  lan.upsert(t, {{"record", {{"id", "c"}}}});

  // An unknown op_uuid and the stale counter 0 confirm nothing: no save, three items remain.
  Answer nothing = confirm_changes(lan.state, {"unknown"}, std::nullopt, 0);
  EXPECT_FALSE(nothing.save_state);
  EXPECT_EQ(nothing.body["restantes"], 3);

  // op-1 and op-2 are dropped and the unknown id is ignored. Counter 1 no longer matches the
  // current 2, so invitations_changed stays set.
  Answer confirmed = confirm_changes(lan.state, {"op-1", "op-2", "unknown"}, std::nullopt,
                                     first["invitations_jeton"].get<std::uint64_t>());
  EXPECT_TRUE(confirmed.save_state);
  EXPECT_EQ(confirmed.body.dump(),
            R"({"ok":true,"restantes":1,"revision":)" + std::to_string(lan.state.revision) + "}");
  EXPECT_TRUE(lan.state.invitations_changed) << "changed after the collection being confirmed";
  Json second = collect_changes(lan.state, T0);
  ASSERT_EQ(second["mutations"].size(), 1u);
  EXPECT_EQ(second["mutations"][0]["op_uuid"], "op-3");
  // Counter 2 is handed over, with invitation 222222 at index 1 as reserved.
  EXPECT_EQ(second["invitations_jeton"], 2);
  EXPECT_EQ(second["invitations_maj"][1]["statut"], "reservee");

  // Confirming the counter that was just collected clears the flag, and invitations_maj becomes
  // null.
  confirm_changes(lan.state, {"op-3"}, std::nullopt, second["invitations_jeton"].get<std::uint64_t>());
  EXPECT_FALSE(lan.state.invitations_changed);
  EXPECT_EQ(collect_changes(lan.state, T0)["invitations_maj"], nullptr);
  // Retries of confirmed changes are still recognised.
  EXPECT_EQ(lan.upsert(t, {{"op_uuid", "op-1"}, {"record", {{"id", "a"}}}}).body["idempotent"], true);
}

TEST(WifiState, UnconfirmedWorkSurvivesTheStateFile) {
  Lan lan;
  std::string t = lan.login_as("gest");
  // Unconfirmed work of three kinds: a queued upsert, a queued delete, and a first-access login
  // that changes account 5 and consumes 111111.
  lan.upsert(t, {{"record", {{"id", "r1"}, {"client", "changed"}}}});
  mutate(lan.state, t, {{"type", "delete"}, {"table", "caisse_electro"}, {"id", "k1"}, {"op_uuid", "d1"}}, T0);
  lan.login_body({{"identifiant", "neuf"},
                  {"pin_hash_hex", hex64('1')},
                  {"mot_de_passe_hash_hex", hex64('2')},
                  {"nouveau_sel_hex", "s"},
                  {"nouveau_pin_hash_hex", "p"},
                  {"nouveau_mdp_hash_hex", "m"},
                  {"code_invite", "111111"}});
  Json before = collect_changes(lan.state, T0);
  std::string text = state_file_content(lan.state).text();

  // A restart: the owner's unchanged snapshot, then the file.
  WifiState restarted;
  Json snap = snapshot();
  snap["tables"]["caisse_electro"] = Json::array({{{"id", "k1"}}});
  // The restart starts from the owner's unchanged snapshot, which still holds k1, and then loads
  // the file.
  apply_snapshot(restarted, snap);
  load_state_file_content(restarted, Json::parse(text), T0);
  Json after = collect_changes(restarted, T0);
  // Sessions are copied over so the comparison covers only the queue, the flags and the lists.
  after["sessions"] = before["sessions"];  // the revoked / live split is another test's
  // Loading moves the revision past the saved one by kRevisionsPerRun.
  EXPECT_EQ(after["revision"], before["revision"].get<std::uint64_t>() + kRevisionsPerRun);
  after["revision"] = before["revision"];
  // With sessions and revision aligned, the collection after the restart matches the one before.
  EXPECT_EQ(after, before);
  EXPECT_EQ(restarted.accounts[5].pin_hash_hex, "p");
  // Collaborators see the unconfirmed changes on the owner's snapshot.
  EXPECT_EQ(restarted.tables["fiches_reparations"][0]["client"], "changed");
  // The queued delete of k1 was replayed onto the snapshot.
  EXPECT_TRUE(restarted.tables["caisse_electro"].empty());
  // A retry of a held change is answered idempotent, even beyond the applied list.
  restarted.applied_op_uuids.clear();
  // op-1 is found in the queue even though the applied list was emptied.
  EXPECT_EQ(
      mutate(restarted, t,
             {{"type", "upsert"}, {"table", "fiches_reparations"}, {"op_uuid", "op-1"}, {"record", {{"id", "r1"}}}}, T0)
          .body["idempotent"],
      true);
  // Once confirmed and saved, nothing is handed over again.
  confirm_changes(restarted, {"op-1", "d1"}, after["comptes_jeton"].get<std::uint64_t>(),
                  after["invitations_jeton"].get<std::uint64_t>());
  // A second restart from the saved file after confirmation.
  WifiState again;
  apply_snapshot(again, snapshot());
  load_state_file_content(again, Json::parse(state_file_content(restarted).text()), T0);
  Json empty = collect_changes(again, T0);
  EXPECT_TRUE(empty["mutations"].empty());
  EXPECT_EQ(empty["comptes_maj"], nullptr);
  EXPECT_EQ(empty["invitations_maj"], nullptr);
  // The accounts counter survives in the file while its flag stays cleared.
  EXPECT_EQ(empty["comptes_jeton"], 1);

  // A file written before these members were kept still loads, and takes nothing away.
  WifiState older;
  apply_snapshot(older, snapshot());
  // A file without the flag members must not clear a flag the state already has set.
  older.accounts_changed = true;
  load_state_file_content(older, Json::parse(R"({"applied_op_uuids":["x"],"revision":7,"sessions":[]})"), T0);
  EXPECT_EQ(older.applied_op_uuids, std::vector<std::string>{"x"});
  EXPECT_TRUE(older.mutation_queue.empty());
  EXPECT_TRUE(older.accounts_changed);
  // Revision 7 plus the per-run step. The file has no queue, so the state's queue stays empty.
  EXPECT_EQ(older.revision, 7u + kRevisionsPerRun);
}

TEST(WifiState, AnInvitationExpiringExactlyNowIsStillValid) {
  Lan lan;
  // Invitation 0 now expires exactly at T0. At T0 it is accepted, and one ms later it is refused
  // and rewritten to expiree.
  lan.state.invitations[0].expires_ms = T0;
  EXPECT_EQ(join(lan.state, {{"code", "111111"}}, T0, kPhone).status, 200);
  Answer late = join(lan.state, {{"code", "111111"}}, T0 + 1, kPhone);
  EXPECT_EQ(late.status, 400);
  EXPECT_EQ(lan.state.invitations[0].status, "expiree");
}

TEST(WifiState, AnAccountChangedAfterTheCollectionKeepsItsFlag) {
  Lan lan;
  // A first-access login with fixed new secrets. It returns only the status.
  auto first_access = [&](const std::string& identifiant) {
    return lan
        .login_body({{"identifiant", identifiant},
                     {"pin_hash_hex", hex64('1')},
                     {"mot_de_passe_hash_hex", hex64('2')},
                     {"nouveau_sel_hex", "s"},
                     {"nouveau_pin_hash_hex", "p"},
                     {"nouveau_mdp_hash_hex", "m"}})
        .status;
  };
  ASSERT_EQ(first_access("neuf"), 200);
  // The first change made the accounts counter 1.
  Json collected = collect_changes(lan.state, T0);
  EXPECT_EQ(collected["comptes_jeton"], 1);
  // Setting first_access on oper lets its login change the accounts again, which raises the
  // counter past the collected value.
  lan.state.accounts[2].first_access = true;  // "oper" changes too, after the collection
  ASSERT_EQ(first_access("oper"), 200);
  // Confirming the older counter 1 leaves the flag set.
  confirm_changes(lan.state, {}, collected["comptes_jeton"].get<std::uint64_t>(), std::nullopt);
  EXPECT_TRUE(lan.state.accounts_changed) << "the newer secrets are not stored by the owner yet";
  // Confirming the current counter clears the flag.
  confirm_changes(lan.state, {}, lan.state.accounts_counter, std::nullopt);
  EXPECT_FALSE(lan.state.accounts_changed);
}

namespace {

/** The module tables with each table's records ordered by id: the order of a whole snapshot. */
Json by_id(Json tables) {
  // Sorts each table's records by id, so two states can be compared whatever order the records
  // were stored in.
  for (auto& [name, records] : tables.items())
    std::sort(records.begin(), records.end(), [](const Json& a, const Json& b) { return a["id"] < b["id"]; });
  return tables;
}

}  // namespace

TEST(WifiState, ChangesSinceTheLastSnapshotLeaveWhatTheWholeSnapshotWould) {
  // Two servers take the same snapshot and the same collaborators' changes; the
  // owner then stores some of them, makes edits of its own and confirms. One server
  // takes the whole new snapshot, the other only what changed.
  Lan whole;
  // whole takes the full new snapshot and changed takes only the differences. Both must end with
  // the same tables.
  Lan changed;
  // r2 and r3 are added, so the owner can store one LAN change and reject another.
  Json before = snapshot();
  before["tables"]["fiches_reparations"].push_back({{"id", "r2"}, {"client", "B"}});
  before["tables"]["fiches_reparations"].push_back({{"id", "r3"}, {"client", "C"}});
  // The same logins, changes and confirmations run on both servers.
  for (Lan* lan : {&whole, &changed}) {
    apply_snapshot(lan->state, before);
    std::string t = lan->login_as("gest");
    lan->upsert(t, {{"record", {{"id", "r2"}, {"client", "B from LAN"}}}});    // stored by the owner
    lan->upsert(t, {{"record", {{"id", "r3"}, {"client", "C from LAN"}}}});    // a conflict: the owner keeps C
    lan->upsert(t, {{"record", {{"id", "n1"}, {"client", "new from LAN"}}}});  // not collected yet
    mutate(lan->state, t, {{"type", "delete"}, {"table", "fiches_reparations"}, {"id", "r1"}, {"op_uuid", "d1"}}, T0);
    // Every collected op_uuid except op-3 (n1) is confirmed, so n1 stays queued.
    std::set<std::string> confirmed;
    for (const auto& m : collect_changes(lan->state, T0)["mutations"])
      if (m["op_uuid"] != "op-3") confirmed.insert(m["op_uuid"].get<std::string>());
    confirm_changes(lan->state, confirmed, std::nullopt, std::nullopt);
    // Accepted after the collection: it stays laid over the owner's r2.
    lan->upsert(t, {{"record", {{"id", "r2"}, {"client", "B again"}}}});
  }
  // The owner: r2 as collected, r3 kept, r1 deleted (and its tombstone), a record of its own.
  Json after = before;
  // The owner's new fiches: its own o1, r2 as collected, and fiches[2], which is r3 with the
  // owner's C. r1 is dropped.
  Json& fiches = after["tables"]["fiches_reparations"];
  fiches = Json::array({{{"id", "o1"}, {"client", "owner"}}, {{"id", "r2"}, {"client", "B from LAN"}}, fiches[2]});
  // The owner's tombstone for the deleted r1.
  after["tombstones"].push_back(
      {{"table", "fiches_reparations"}, {"id", "r1"}, {"deleted_at", "t"}, {"deleted_by", "g"}});
  after["structure"]["nomOrganisme"] = "Atelier Renommé";

  apply_snapshot(whole.state, after);
  // The differences reuse every member of after, but tables lists per table the records to put
  // (poser) and the ids to remove (retirer).
  Json changes = after;
  changes["tables"] = {{"fiches_reparations",
                        {{"poser", Json::array({fiches[0], fiches[1], fiches[2]})}, {"retirer", Json::array({"r1"})}}}};
  // Revision before the differences, to check that they raise it by one.
  const std::uint64_t revision = changed.state.revision;
  apply_snapshot_changes(changed.state, changes);

  EXPECT_EQ(by_id(changed.state.tables), by_id(whole.state.tables));
  EXPECT_EQ(changed.state.tombstones, whole.state.tombstones);
  EXPECT_EQ(changed.state.structure["nomOrganisme"], "Atelier Renommé");
  // One application of the differences raises the revision by one.
  EXPECT_EQ(changed.state.revision, revision + 1);
  // The changes not collected yet stay laid over the owner's records.
  EXPECT_EQ(changed.state.tables["fiches_reparations"].size(), 4u);
  // Sorted by id, the records are n1, o1, r2, r3, so index 2 is r2. It still shows the change
  // accepted after the collection.
  EXPECT_EQ(by_id(changed.state.tables)["fiches_reparations"][2]["client"], "B again");

  // Records the changes do not name keep what the server holds; unknown tables are ignored.
  apply_snapshot_changes(changed.state, {{"tables", {{"pas_une_table", {{"poser", Json::array({{{"id", "x"}}})}}}}}});
  // A changes object with only tables leaves the structure alone. A table the server does not hold
  // is not created from the differences.
  EXPECT_FALSE(changed.state.tables.contains("pas_une_table"));
  EXPECT_EQ(by_id(changed.state.tables), by_id(whole.state.tables));
}
