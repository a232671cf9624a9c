// Phone printing over real sockets: POST /api/wifi/imprimer against a running
// server, the owner's window played through its native commands.
#include <gtest/gtest.h>

#include <chrono>
#include <future>
#include <thread>

#include "core/commands/dispatcher.hpp"
#include "core/lan/lan_commands.hpp"
#include "core/lan/print_jobs.hpp"
#include "core/lan/wifi_runtime.hpp"
#include "lan_test_support.hpp"

using namespace kovari;
using namespace kovari::lan;
using namespace kovari::lan::testing;
using namespace std::chrono_literals;

namespace {

// An owner-side fixture: a runtime on the test's manual clock, the window's commands registered
// against it, and a server started with lan_snapshot on a free port.
struct Owner {
  TempDir dir;
  ManualClock clock;
  std::unique_ptr<WifiRuntime> runtime;
  CommandDispatcher commands;
  std::uint16_t port = 0;

  Owner() {
    WifiOptions o;
    // The server reads time from the test clock, so rate limits move only when the test calls
    // advance.
    o.now_ms = clock.fn();
    o.probes = {"127.0.0.2:80"};
    o.data_root = dir.path / "data";
    o.dist_dir = dir.path / "dist";
    runtime = std::make_unique<WifiRuntime>(std::move(o));
    register_wifi_commands(commands, *runtime);
    auto started = runtime->start(free_port_range(1), dump_compact(lan_snapshot()));
    EXPECT_TRUE(started.ok()) << started.error();
    port = Json::parse(started.value())["port"].get<std::uint16_t>();
  }
  std::string login(const std::string& who) {
    auto r = post(port, "/api/wifi/login", login_body(who));
    EXPECT_EQ(r.status, 200) << r.body;
    // Gives an empty token when the reply lacks one, so later requests then go without
    // authorization.
    return r.json().value("token", "");
  }
  Json call(const std::string& command, const Json& args = Json::object()) {
    auto r = commands.dispatch(command, args.dump());
    EXPECT_TRUE(r.ok()) << r.error();
    return r.ok() ? r.value() : Json();
  }
  /** What the window's timer does: collect the jobs; waits until at least one came. */
  Json take_jobs() {
    for (int i = 0; i < 200; ++i) {
      // The command returns the job list as a JSON string, hence the second parse. Polling 200
      // times at 10 ms gives about 2 s before an empty array is returned.
      Json jobs = Json::parse(call("tirer_impressions_wifi").get<std::string>());
      if (!jobs.empty()) return jobs;
      std::this_thread::sleep_for(10ms);
    }
    return Json::array();
  }
};

Json job(const std::string& base64) { return {{"contenuBase64", base64}}; }

}  // namespace

TEST(LanPrintRoute, TheOwnersWindowGetsOneJobPerRequestAndThePhoneLearnsTheOutcome) {
  Owner s;
  std::string op = s.login("oper");
  // "\x1b@Reçu\n" in ISO 8859-1, base64.
  auto printed =
      std::async(std::launch::async, [&] { return post(s.port, "/api/wifi/imprimer", job("G0BSZed1Cg=="), op); });
  Json jobs = s.take_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["contenuBase64"], "G0BSZed1Cg==");
  EXPECT_EQ(jobs[0]["utilisateur"], "oper");
  EXPECT_EQ(s.call("resultat_impression_wifi",
                   {{"id", jobs[0]["id"]}, {"imprime", true}, {"message", "Ticket imprimé sur « caisse »."}}),
            true);
  auto answer = printed.get();
  EXPECT_EQ(answer.status, 200) << answer.body;
  EXPECT_EQ(answer.body, R"({"imprime":true,"message":"Ticket imprimé sur « caisse ».","ok":true})");
  // Taken once: the next collection is empty, and a second report of the same job is refused.
  EXPECT_EQ(s.call("tirer_impressions_wifi"), "[]");
  EXPECT_EQ(s.call("resultat_impression_wifi", {{"id", jobs[0]["id"]}, {"imprime", true}, {"message", ""}}), false);

  // Right away again: refused for its rate, nothing queued.
  auto too_soon = post(s.port, "/api/wifi/imprimer", job("QQ=="), op);
  EXPECT_EQ(too_soon.status, 429);
  EXPECT_EQ(s.call("tirer_impressions_wifi"), "[]");

  // Two seconds later, a job the printer does not print: the phone gets the printer's error.
  s.clock.advance(2'000);
  std::string gest = s.login("gest");
  auto failed = std::async(std::launch::async, [&] { return post(s.port, "/api/wifi/imprimer", job("QUJD"), gest); });
  jobs = s.take_jobs();
  ASSERT_EQ(jobs.size(), 1u);
  EXPECT_EQ(jobs[0]["utilisateur"], "gest");
  (void)s.call("resultat_impression_wifi", {{"id", jobs[0]["id"]},
                                            {"imprime", false},
                                            {"message", "Imprimante « caisse » arrêtée : rien n'a été imprimé."}});
  auto refused = failed.get();
  // A report with imprime false reaches the phone as 502, with the report's message as the error.
  EXPECT_EQ(refused.status, 502);
  EXPECT_EQ(refused.json()["ok"], false);
  EXPECT_EQ(refused.json()["erreur"], "Imprimante « caisse » arrêtée : rien n'a été imprimé.");
}

TEST(LanPrintRoute, ReadersRevokedTokensAndOversizedJobsAreRefusedAndNothingIsQueued) {
  Owner s;
  std::string lect = s.login("lect");
  std::string op = s.login("oper");

  auto reader = post(s.port, "/api/wifi/imprimer", job("QUJD"), lect);
  EXPECT_EQ(reader.status, 403);
  EXPECT_EQ(reader.json()["erreur"],
            "Rôle Lecteur : l'impression de tickets est réservée aux rôles qui peuvent écrire.");

  EXPECT_EQ(post(s.port, "/api/wifi/imprimer", job("QUJD")).json()["erreur"], "Jeton de session manquant.");

  // Each 4 base64 characters decode to 3 bytes, so this decodes to (N/3 + 2) * 3 bytes for N =
  // kMaxPrintJobBytes, which is at least N + 4.
  std::string big((kMaxPrintJobBytes / 3 + 2) * 4, 'A');
  auto oversized = post(s.port, "/api/wifi/imprimer", job(big), op);
  EXPECT_EQ(oversized.status, 400);
  EXPECT_EQ(oversized.json()["erreur"], "Ticket trop volumineux (256 Kio au plus).");
  // '_' and '-' belong to the URL-safe alphabet, which this route refuses with 400.
  EXPECT_EQ(post(s.port, "/api/wifi/imprimer", job("Q_-D"), op).status, 400);
  EXPECT_EQ(post(s.port, "/api/wifi/imprimer", Json::object(), op).json()["erreur"], "Ticket vide : rien à imprimer.");

  Json status = Json::parse(s.runtime->status());
  // Takes the second listed session as oper's, since lect logged in first.
  s.runtime->revoke(status["sessions"][1]["token"].get<std::string>());
  auto revoked = post(s.port, "/api/wifi/imprimer", job("QUJD"), op);
  EXPECT_EQ(revoked.status, 401);
  EXPECT_EQ(revoked.json()["erreur"], "Session révoquée par le Propriétaire.");

  // None of the refused requests above left a job in the queue.
  EXPECT_EQ(s.call("tirer_impressions_wifi"), "[]");
}

TEST(LanPrintJobs, AJobNobodyTookIsWithdrawnAndOneTakenButUnansweredIsNotASuccess) {
  PrintJobs jobs;
  std::string a, b;
  ASSERT_EQ(jobs.submit("oper", "A", 0, a), PrintJobs::Submit::Queued);
  // Nobody took the job within 20 ms, so the wait ends with NotTaken and the job is withdrawn: the
  // next take finds nothing.
  EXPECT_EQ(jobs.wait(a, 20ms).kind, PrintJobs::Outcome::NotTaken);
  EXPECT_TRUE(jobs.take().empty());

  ASSERT_EQ(jobs.submit("gest", "B", 0, b), PrintJobs::Submit::Queued);
  ASSERT_EQ(jobs.take().size(), 1u);
  // Taken but never reported gives NoAnswer, and a report after the wait is refused.
  EXPECT_EQ(jobs.wait(b, 20ms).kind, PrintJobs::Outcome::NoAnswer);
  EXPECT_FALSE(jobs.report(b, true, "trop tard"));

  // Per account: 20 jobs in 10 minutes, then refused until the oldest is 10 minutes old.
  std::string id;
  // With job "A" at t = 0, the 19 jobs at 2 000 to 38 000 ms make 20 for oper, so a withdrawn job
  // still counts. The one at 60 000 is refused. At 600 000 the oldest is exactly 10 minutes old
  // and the job is accepted.
  for (int i = 0; i < 19; ++i) {
    ASSERT_EQ(jobs.submit("oper", "x", 2'000 * (i + 1), id), PrintJobs::Submit::Queued) << i;
    (void)jobs.take();
  }
  EXPECT_EQ(jobs.submit("oper", "x", 60'000, id), PrintJobs::Submit::TooMany);
  EXPECT_EQ(jobs.submit("oper", "x", 600'000, id), PrintJobs::Submit::Queued);
}
