// Kills listenkamm-cli with SIGKILL at many moments while it filters a list of
// 200 MB, and checks after every kill that nothing was lost and that the next
// run works. The steps on the names at the end take microseconds; each of
// them is killed in turn in writeback_faults_test.cpp.
#include "process.hpp"

#include <chrono>
#include <cstdlib>
#include <iostream>
#include <map>
#include <memory>
#include <poll.h>
#include <random>
#include <sys/inotify.h>
#include <thread>

#ifndef LISTENKAMM_LISTGEN_PATH
#error "LISTENKAMM_LISTGEN_PATH must name the built listgen"
#endif

namespace lk::faults {
namespace {

using Clock = std::chrono::steady_clock;

const std::string kList = "liste.txt";
const std::string kBackup = "liste.txt.BAK";
const std::string kTempPrefix = ".liste.txt.listenkamm-";
const std::string kOlderBackup = "ältere Sicherung\r\n";

double SecondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// When the steps of an unkilled run happened, in seconds after its start, as
// the folder shows them: the temporary file for the new list appears (the
// list has been read and examined), the backup appears (the new list is
// written), the new list takes the list's name, the process ends.
struct Phases
{
    double temp = -1;
    double backup = -1;
    double rename = -1;
    double exit = -1;
};

Phases WatchRun(const std::string& folder, Result& result)
{
    const int watch = ::inotify_init1(IN_NONBLOCK | IN_CLOEXEC);
    ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
    Phases p;
    const auto drain = [&](Clock::time_point start) {
        alignas(inotify_event) char buffer[8192];
        for (;;) {
            const ssize_t n = ::read(watch, buffer, sizeof buffer);
            if (n <= 0) {
                return;
            }
            for (ssize_t at = 0; at < n;) {
                const auto* e = reinterpret_cast<const inotify_event*>(buffer + at);
                const std::string name = e->len > 0 ? e->name : "";
                const double t = SecondsSince(start);
                if ((e->mask & IN_CREATE) && name == kBackup && p.backup < 0) {
                    p.backup = t;
                } else if ((e->mask & IN_CREATE) && name.starts_with(kTempPrefix) && p.temp < 0) {
                    p.temp = t;
                } else if ((e->mask & IN_MOVED_TO) && name == kList && p.rename < 0) {
                    p.rename = t;
                }
                at += static_cast<ssize_t>(sizeof(inotify_event) + e->len);
            }
        }
    };
    const auto start = Clock::now();
    Child child(Launch{{kList}, folder, false});
    while (!child.Ended()) {
        pollfd pfd{watch, POLLIN, 0};
        ::poll(&pfd, 1, 1);
        drain(start);
    }
    p.exit = SecondsSince(start);
    drain(start);
    result = child.Wait();
    ::close(watch);
    return p;
}

void Restore(const std::string& folder, const std::string& original, bool olderBackup)
{
    for (const std::string& name : Entries(folder)) {
        ::unlink((folder + "/" + name).c_str());
    }
    ASSERT_TRUE(WriteFile(folder + "/" + kList, original));
    if (olderBackup) {
        ASSERT_TRUE(WriteFile(folder + "/" + kBackup, kOlderBackup));
    }
}

TEST(KilledRun, NoListIsLostWhereverTheRunIsKilled)
{
    // 150 runs over 200 MB.
    const ScratchFolder scratch("1500m");
    const std::string& folder = scratch.path();
    const std::string list = scratch.file(kList);
    const std::string backup = scratch.file(kBackup);
    ASSERT_NO_FATAL_FAILURE(GenerateList(list, 200));
    const std::string original = ReadFile(list);
    ASSERT_GT(original.size(), size_t{200} << 20);
    const Digest originalHash = HashOf(original);
    const Digest olderHash = HashOf(kOlderBackup);

    // An unkilled run gives the expected result and the moments of its steps.
    Result calibration;
    Phases phases = WatchRun(folder, calibration);
    ASSERT_EQ(calibration.status, 0) << calibration.err;
    const Digest filteredHash = HashFile(list);
    ASSERT_TRUE(HashFile(backup) == originalHash);
    ASSERT_FALSE(filteredHash == originalHash);
    ASSERT_GT(phases.temp, 0.0);
    ASSERT_GT(phases.backup, phases.temp);
    ASSERT_GT(phases.rename, phases.backup);
    std::cout << "[ note ] unkilled run: temporary file at " << phases.temp << " s, backup at "
              << phases.backup << " s, rename at " << phases.rename << " s, end at " << phases.exit
              << " s\n";

    std::mt19937_64 rng(20261213);
    std::map<std::string, int> hits;
    int kills = 0;
    int tempsLeft = 0;
    for (int attempt = 0; kills < 60 && attempt < 120; ++attempt) {
        SCOPED_TRACE("attempt " + std::to_string(attempt));
        const bool olderBackup = (attempt / 5) % 2 == 1;
        Restore(folder, original, olderBackup);

        // Aim at each stretch of the run in turn: reading and examining the
        // list, and filtering it into the new file, by the time they took in
        // the last unkilled run; the backup and the rename, which take
        // milliseconds, from the moment the folder shows them.
        std::string trigger; // a name whose appearance starts the delay
        double from = 0;
        double to = phases.temp;
        switch (attempt % 4) {
        case 1:
            from = phases.temp;
            to = phases.backup;
            break;
        case 2:
            trigger = kBackup;
            to = phases.rename - phases.backup;
            break;
        case 3:
            trigger = kList;
            to = 0.0005;
            break;
        default:
            break;
        }
        const double delay = std::uniform_real_distribution<double>(from, to)(rng);

        const int watch = ::inotify_init1(IN_CLOEXEC);
        ::inotify_add_watch(watch, folder.c_str(), IN_CREATE | IN_MOVED_TO);
        auto start = Clock::now();
        Child child(Launch{{kList}, folder, false});
        if (!trigger.empty() &&
            AwaitName(watch, child, [&](std::string_view name) { return name == trigger; })) {
            start = Clock::now();
        }
        std::this_thread::sleep_until(start + std::chrono::duration<double>(delay));
        ::kill(child.pid(), SIGKILL);
        ::close(watch);
        const Result killed = child.Wait();
        const bool hit = killed.status == 1000 + SIGKILL;
        if (hit) {
            ++kills;
        } else {
            EXPECT_EQ(killed.status, 0) << killed.err;
        }

        // The original exists exactly under one of the two names, and the
        // list's name holds the original or the whole result.
        const Digest listHash = HashFile(list);
        const Digest backupHash = HashFile(backup);
        EXPECT_TRUE(listHash == originalHash || backupHash == originalHash)
            << "the original is lost after " << delay << " s";
        EXPECT_TRUE(listHash == originalHash || listHash == filteredHash)
            << "the list holds a part after " << delay << " s";
        if (listHash == filteredHash) {
            EXPECT_TRUE(backupHash == originalHash);
        } else {
            EXPECT_TRUE(!backupHash.exists || backupHash == originalHash ||
                        (olderBackup && backupHash == olderHash));
        }
        bool tempLeft = false;
        for (const std::string& name : Entries(folder)) {
            if (name.starts_with(kTempPrefix)) {
                tempLeft = true;
            } else {
                EXPECT_TRUE(name == kList || name == kBackup) << "stray file " << name;
            }
        }
        tempsLeft += tempLeft ? 1 : 0;
        std::string where = "not hit: the run had ended";
        if (hit) {
            where = listHash == filteredHash     ? "after the rename"
                    : backupHash == originalHash ? "backup made, not yet renamed"
                    : tempLeft                   ? "filtering into the new file"
                                                 : "reading";
        }
        ++hits[where];
        if (!hit) {
            continue;
        }

        // The next run finds the list and works; it leaves nothing behind but
        // the list and its backup, a temporary file of the killed run included.
        Result second;
        if (listHash == originalHash) {
            // An unkilled run over the original: a fresh measure of the steps.
            const Phases fresh = WatchRun(folder, second);
            if (fresh.temp > 0 && fresh.backup > fresh.temp && fresh.rename > fresh.backup) {
                phases = fresh;
            }
        } else {
            second = RunCli(Launch{{kList}, folder, false});
        }
        EXPECT_EQ(second.status, 0) << second.err;
        EXPECT_TRUE(HashFile(list) == filteredHash);
        // A list filtered already has nothing to remove: it and its backup,
        // the original, stay as they are.
        EXPECT_TRUE(HashFile(backup) == (listHash == filteredHash ? originalHash : listHash));
        EXPECT_EQ(Entries(folder), (std::vector<std::string>{kList, kBackup}));
        if (HasFailure()) {
            break;
        }
    }

    std::cout << "[ note ] " << kills << " kills survived";
    for (const auto& [where, count] : hits) {
        std::cout << "; " << where << ": " << count;
    }
    std::cout << "; " << tempsLeft << " left a temporary file that the next run removed\n";
    RecordProperty("kills", kills);
    EXPECT_GE(kills, 50);
    EXPECT_GE(hits["reading"], 1);
    EXPECT_GE(hits["filtering into the new file"], 5);
    // Backup and rename are a fraction of a millisecond apart on tmpfs: a
    // kill lands on either side, and both together must be hit.
    EXPECT_GE(hits["backup made, not yet renamed"] + hits["after the rename"], 3);
}

} // namespace
} // namespace lk::faults
