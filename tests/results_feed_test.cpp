// SPDX-License-Identifier: Apache-2.0
// fapi-feed against a server of its own: every run arrives, and arrives once.
#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <functional>
#include <random>
#include <thread>

#include <gmock/gmock.h>
#include <gtest/gtest.h>
#include <sched.h>
#include <sys/mount.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include "support/postgres_server.h"
#include "support/results_fixture.h"

namespace {

using testing::HasSubstr;
using testing::Not;
using namespace std::chrono_literals;
using namespace tool;

constexpr int kStations = 4;
constexpr int kMeasurements = 40;

// The environment's number.
unsigned int wanted(const char* pszVariable, unsigned int otherwise) {
    const char* pszNumber = std::getenv(pszVariable);
    return pszNumber == nullptr ? otherwise : static_cast<unsigned int>(std::strtoul(pszNumber, nullptr, 10));
}

class FeedTest : public test::ResultsTest {
protected:
    void SetUp() override {
        test::ResultsTest::SetUp();
        const std::string strFolder = folder() + "/server";
        std::filesystem::create_directory(strFolder);
        // The server's user passes through.
        std::filesystem::permissions(folder(), std::filesystem::perms(0711));
        _server.emplace(strFolder);
    }
    void TearDown() override {
        _server.reset();
        test::ResultsTest::TearDown();
    }
    test::PostgresServer& server() { return *_server; }

    test::ProcessResult feed(const std::string& strFile, std::vector<std::string> words = {}) {
        words.insert(words.begin(), {FAPI_FEED_BINARY, "--store", strFile, server().address()});
        return test::runProcess(words);
    }
    static void addRuns(const std::string& strFile, const std::string& strStation, int runs, int first) {
        std::vector<WholeRun> all;
        for (int i = 0; i < runs; ++i) {
            all.push_back(test::sampleRun(strStation, first + i, kMeasurements));
        }
        ResultsStore(strFile).addWhole(all);
    }
    // Fills a file with runs of a station.
    std::string filled(const std::string& strStation, int runs, int first = 0) {
        const std::string strFile = freshFile();
        addRuns(strFile, strStation, runs, first);
        return strFile;
    }
    static long long waitingIn(const std::string& strFile) {
        Database database(strFile, Access::read);
        return findNumber(database, "select count(*) from outbox").value_or(-1);
    }

private:
    std::optional<test::PostgresServer> _server;
};

// Follows a file until it is killed.
class Follower {
public:
    Follower(std::string strFile, std::string strServer)
        : _strFile(std::move(strFile)), _strServer(std::move(strServer)) {
        start();
    }
    ~Follower() { end(); }
    Follower(const Follower&) = delete;
    Follower& operator=(const Follower&) = delete;
    void restart() {
        end();
        start();
    }

private:
    void start() {
        _process = fork();
        if (_process == 0) {
            freopen("/dev/null", "w", stderr);
            execl(FAPI_FEED_BINARY, FAPI_FEED_BINARY, "--follow", "--store", _strFile.c_str(), _strServer.c_str(),
                  nullptr);
            _exit(127);
        }
    }
    void end() {
        kill(_process, SIGKILL);
        waitpid(_process, nullptr, 0);
    }
    const std::string _strFile, _strServer;
    pid_t _process = -1;
};

// What befalls the server while it is written to.
using Disturbance = std::function<void(test::PostgresServer&)>;

const Disturbance kDisturbances[] = {
    [](test::PostgresServer& server) {
        server.kill();
        server.start();
    },
    [](test::PostgresServer& server) {
        server.stop("immediate");
        server.start();
    },
    [](test::PostgresServer& server) {
        server.stop("fast");
        server.start();
    },
    [](test::PostgresServer& server) {
        server.query("alter database results set default_transaction_read_only = on");
        server.query("select pg_terminate_backend(pid) from pg_stat_activity where datname = 'results'", "postgres");
        std::this_thread::sleep_for(100ms);
        server.query("alter database results reset default_transaction_read_only", "postgres");
    },
};

// Runs are added in rounds, and something happens to the server and to one sender in each. FAPI_FEED_RUNS asks for more
// runs than the short test has, FAPI_FEED_SEED for the chances of an earlier one.
TEST_F(FeedTest, EveryRunArrivesOnceWhateverIsKilled) {
    const unsigned int seed = wanted("FAPI_FEED_SEED", std::random_device{}());
    std::printf("FAPI_FEED_SEED=%u\n", seed);
    std::mt19937 random(seed);
    const auto rest = [&] { std::this_thread::sleep_for(std::chrono::milliseconds(random() % 100)); };
    const int asked = static_cast<int>(wanted("FAPI_FEED_RUNS", 400));
    const int rounds = std::clamp(asked / 50, 8, 50);
    const int atOnce = asked / kStations / rounds;
    const int ofStation = rounds * atOnce;
    std::vector<std::string> files;
    std::vector<std::unique_ptr<Follower>> followers;
    for (int i = 0; i < kStations; ++i) {
        files.push_back(filled("Line " + std::to_string(i), 0));
    }
    EXPECT_EQ(feed(filled("Line 0", 1, ofStation)).s32Exit, 0) << "makes the tables";
    // What happens is then mostly in the middle of a transaction.
    EXPECT_EQ(server()
                  .query("create function wait() returns trigger language plpgsql as "
                         "'begin perform pg_sleep(0.01); return null; end';"
                         "create trigger wait after insert on step for each statement execute function wait()")
                  .s32Exit,
              0);
    for (const std::string& strFile : files) {
        followers.push_back(std::make_unique<Follower>(strFile, server().address()));
    }
    for (int round = 0; round < rounds; ++round) {
        for (std::size_t i = 0; i < files.size(); ++i) {
            addRuns(files[i], "Line " + std::to_string(i), atOnce, round * atOnce);
        }
        rest();
        followers[random() % kStations]->restart();
        rest();
        kDisturbances[static_cast<std::size_t>(round) % std::size(kDisturbances)](server());
    }
    const auto isSent = [](const std::string& strFile) { return waitingIn(strFile) == 0; };
    EXPECT_TRUE(test::eventually([&] { return std::all_of(files.begin(), files.end(), isSent); },
                                 std::chrono::milliseconds(60000 + 40 * asked)));
    followers.clear();
    const int runs = kStations * ofStation + 1;
    EXPECT_EQ(server().number("select count(*) from run"), runs);
    EXPECT_EQ(server().number("select count(*) from measurement"), runs * kMeasurements);
    EXPECT_EQ(server().number("select count(distinct (run, number)) from measurement"), runs * kMeasurements);
    EXPECT_EQ(server().number("select count(*) from unit"), ofStation + 1) << "units pass several stations";
    EXPECT_EQ(server().number("select count(*) from step"), runs);
    EXPECT_EQ(server().number("select sum(runs) from yield_by_day"), runs);
}

TEST_F(FeedTest, WhatIsRefusedIsParkedShownAndSentLater) {
    const std::string strFile = filled("Line 1", 6);
    const std::string strFirst = filled("Line 2", 1, 50);
    EXPECT_EQ(feed(strFirst).s32Exit, 0) << "makes the tables";
    EXPECT_EQ(server().query("alter table run add constraint no_fourth check (unit <> 'LM55-3')").s32Exit, 0);
    const test::ProcessResult result = feed(strFile);
    EXPECT_EQ(result.s32Exit, 1);
    EXPECT_EQ(result.strOutput, "5 sent, 0 wait, 1 parked\n");
    EXPECT_EQ(server().number("select count(*) from run"), 6);
    const test::ProcessResult status = fapi({"results", "status", "--results", strFile});
    EXPECT_THAT(status.strOutput, HasSubstr(": 6 runs, 0 wait for a server, 1 parked\n"));
    EXPECT_THAT(status.strOutput, HasSubstr(": refused 5 times and parked: "));
    EXPECT_THAT(status.strOutput, HasSubstr("no_fourth"));
    EXPECT_EQ(server().query("alter table run drop constraint no_fourth").s32Exit, 0);
    EXPECT_EQ(feed(strFile, {"--retry-parked"}).strOutput, "1 sent, 0 wait, 0 parked\n");
    EXPECT_EQ(server().number("select count(*) from run"), 7);
}

// Runs wait for it before the first of them was sent.
TEST_F(FeedTest, TheStationNamesTheServer) {
    const std::string strReports = folder() + "/reports";
    const auto stationWith = [&](const std::string& strAddress) {
        return writeFile("station.ini", "[results]\nserver = \"" + strAddress + "\"\n");
    };
    const auto runAt = [&](const std::string& strStation) {
        return fapi({"--station", strStation, "run", "--report", strReports,
                     writeFile("a.plan", "plan \"A\"\nstep a\nrun true\n")});
    };
    const auto feedAt = [&](const std::string& strStation) {
        return test::runProcess({FAPI_FEED_BINARY, "--store", strReports + "/results.sqlite", "--station", strStation});
    };
    EXPECT_EQ(runAt(stationWith(server().address())).s32Exit, 0);
    EXPECT_THAT(fapi({"results", "status", "--report", strReports}).strOutput, HasSubstr("1 wait for a server"));
    EXPECT_THAT(fapi({"results", "status", "--report", strReports}).strOutput, HasSubstr(": never reached"));
    EXPECT_EQ(feedAt(stationWith(server().address())).strOutput, "1 sent, 0 wait, 0 parked\n");
    EXPECT_THAT(feedAt(writeFile("empty.ini", "")).strError, HasSubstr("no server: name one, or write"));
    for (const test::ProcessResult& refused :
         {runAt(stationWith("host=h password=sesame")), feedAt(stationWith("host=h password=sesame"))}) {
        EXPECT_EQ(refused.s32Exit, 2);
        EXPECT_THAT(refused.strError, HasSubstr("a password has no place in an address"));
        EXPECT_THAT(refused.strError, Not(HasSubstr("sesame")));
    }
}

TEST_F(FeedTest, AServerInTroubleCostsNoRunAndParksNone) {
    const std::string strFile = filled("Line 1", 3);
    EXPECT_EQ(server().query("alter database results set default_transaction_read_only = on").s32Exit, 0);
    const test::ProcessResult reading = feed(strFile);
    EXPECT_EQ(reading.s32Exit, 3);
    EXPECT_THAT(reading.strError, HasSubstr("read-only transaction"));
    EXPECT_EQ(server().query("alter database results reset default_transaction_read_only", "postgres").s32Exit, 0);
    server().stop("fast");
    const test::ProcessResult down = feed(strFile);
    EXPECT_EQ(down.s32Exit, 3);
    EXPECT_THAT(down.strOutput, HasSubstr("0 sent, 3 wait, 0 parked"));
    EXPECT_THAT(fapi({"results", "status", "--results", strFile}).strOutput, HasSubstr("never reached, "));
    server().start();
    EXPECT_EQ(feed(strFile).strOutput, "3 sent, 0 wait, 0 parked\n");
}

// The tables are on a disk of their own that is full for a while.
TEST_F(FeedTest, AFullServerCostsNoRunAndParksNone) {
    const std::string strDisk = folder() + "/server/disk";
    server().stop("fast");
    std::filesystem::create_directory(strDisk);
    if (unshare(CLONE_NEWNS) != 0 || mount("none", "/", nullptr, MS_REC | MS_PRIVATE, nullptr) != 0 ||
        mount("tmpfs", strDisk.c_str(), "tmpfs", 0, "size=24m,mode=0700") != 0) {
        server().start();
        GTEST_SKIP() << "no private file system can be mounted here";
    }
    struct stat stServer = {};
    ASSERT_EQ(stat((folder() + "/server").c_str(), &stServer), 0);
    EXPECT_EQ(chown(strDisk.c_str(), stServer.st_uid, stServer.st_gid), 0);
    server().start();
    EXPECT_EQ(server().query("create tablespace disk location '" + strDisk + "'", "postgres").s32Exit, 0);
    EXPECT_EQ(server().query("alter database results set default_tablespace = disk", "postgres").s32Exit, 0);
    const std::string strFile = filled("Line 1", 200);
    EXPECT_EQ(feed(filled("Line 2", 1, 200)).s32Exit, 0) << "makes the tables";
    std::ofstream(strDisk + "/filler") << std::string(std::filesystem::space(strDisk).available - (512 << 10), 'x');
    const test::ProcessResult full = feed(strFile);
    EXPECT_EQ(full.s32Exit, 3);
    EXPECT_THAT(full.strError, HasSubstr("No space left on device"));
    EXPECT_THAT(full.strOutput, HasSubstr(" 0 parked"));
    std::filesystem::remove(strDisk + "/filler");
    EXPECT_EQ(feed(strFile).s32Exit, 0);
    EXPECT_EQ(server().number("select count(*) from run"), 201);
    EXPECT_EQ(server().number("select count(*) from measurement"), 201 * kMeasurements);
    server().stop("fast");
    umount2(strDisk.c_str(), MNT_DETACH);
}

// Both kinds of store answer alike.
TEST_F(FeedTest, TheServerTellsWhatTheFileTells) {
    const std::string strFile = filled("Line 1", 30);
    {
        WholeRun odd = test::sampleRun("Line 1", 40, 1);
        odd.run.unit = "'; DROP TABLE run; --";
        odd.run.why = std::string("a\0\xff", 3);
        odd.run.verdict = "failed";
        ResultsStore(strFile).addWhole({odd});
    }
    EXPECT_EQ(feed(strFile).s32Exit, 0);
    const std::vector<std::vector<std::string>> rows = {
        {"history", "--json"},
        {"history", "--json", "--unit", "'; DROP TABLE run; --"},
        {"history", "--json", "--plan", "ine", "--since", "2026-02-14T09:20Z", "--until", "2026-02-14T09:30Z"},
        {"history", "show", "last", "--json"},
        {"history", "export", "csv", "--text", "LM55-2"},
        {"stats", "--json"},
    };
    for (std::vector<std::string> words : rows) {
        SCOPED_TRACE(testing::PrintToString(words));
        words.insert(words.end(), {"--results", strFile});
        const test::ProcessResult file = fapi(words);
        words.back() = server().address();
        const test::ProcessResult distant = fapi(words);
        EXPECT_EQ(distant.s32Exit, 0) << distant.strError;
        EXPECT_EQ(distant.strOutput, file.strOutput);
        EXPECT_THAT(file.strOutput, Not(testing::IsEmpty()));
    }
}

TEST_F(FeedTest, AddressesThatMustNotBeUsed) {
    const std::string strFile = filled("Line 1", 1);
    const std::tuple<const char*, int, const char*> rows[] = {
        {"postgresql://bench:sesame@localhost/results", 2, "a password has no place in an address"},
        {"host=localhost password=sesame", 2, "a password has no place in an address"},
        {"postgresql:///results?password=sesame", 2, "a password has no place in an address"},
        {"postgresql://results.example/results?sslmode=require", 2, "sslmode=\"require\" does not check who answers"},
        {"host=results.example sslmode=prefer", 2, "sslmode=\"prefer\" does not check who answers"},
        {"postgresql:/results", 2, "expected postgresql://HOST/DATABASE"},
        {"results.sqlite", 2, "expected postgresql://HOST/DATABASE"},
        {"host=/no/such/folder dbname=results", 3, "/no/such/folder"},
    };
    for (const auto& [pszAddress, s32Exit, pszError] : rows) {
        const test::ProcessResult result = test::runProcess({FAPI_FEED_BINARY, "--store", strFile, pszAddress});
        EXPECT_EQ(result.s32Exit, s32Exit) << pszAddress;
        EXPECT_THAT(result.strError, HasSubstr(pszError));
        EXPECT_THAT(result.strOutput + result.strError, Not(HasSubstr("sesame")));
    }
    EXPECT_THAT(readFile(strFile), Not(HasSubstr("sesame")));
    EXPECT_EQ(waitingIn(strFile), 1);
    EXPECT_EQ(feed(folder() + "/none.sqlite").s32Exit, 2);
}

}  // namespace
