// The launcher's work through a fake machine: deployment, hand-off,
// association, browser search and the waiting rules.
#include <gtest/gtest.h>

#include <regex>

#include "launcher/core/text.hpp"
#include "launcher/core/work.hpp"
#include "tests/launcher/fake_platform.hpp"

namespace velicora::launcher {
namespace {

using testing::FakePlatform;

// The accented letter takes two bytes, so the size in the tag must be counted in bytes, not
// characters.
const std::string kPage = "<!doctype html><title>Velicora simulatore di rete</title>città";
// Not computed from kPage: the launcher compares the digest as text with the one in the version
// file, so any fixed value will do here.
const std::string kDigest(64, 'a');

// GoogleTest builds a new fixture for each test, so changes to the machine do not carry over.
// Members are initialised in order of declaration, which is why P and gz stand above the fields
// built from them.
struct Launcher : ::testing::Test {
    FakePlatform P;
    std::string gz = testing::gzip(kPage);
    // The embedded tag ends in a newline, while the version file is expected without it, as in tag
    // below.
    Embedded emb{gz, kDigest + " " + std::to_string(kPage.size()) + "\n"};
    std::string dir = P.cache + "\\Velicora";
    std::string page = dir + "\\Velicora.html";
    std::string version = dir + "\\Velicora.versione";
    std::string tag = kDigest + " " + std::to_string(kPage.size());

    bool run(std::vector<std::string> args = {}) { return openWork(P, emb, args); }

    // Files changed outside the given folders (registry changes aside).
    std::vector<std::string> changesOutside(std::vector<std::string> dirs) const {
        std::vector<std::string> out;
        for (const auto& c : P.changes) {
            if (c.rfind("reg ", 0) == 0) continue;
            // Cuts at the first space only, since paths such as "C:\Program Files" contain spaces
            // themselves.
            std::string rest = c.substr(c.find(' ') + 1);
            std::vector<std::string> paths;
            // A rename touches two places, so both source and target must lie inside the given
            // folders.
            if (auto gt = rest.find('>'); gt != std::string::npos) paths = {rest.substr(0, gt), rest.substr(gt + 1)};
            else paths = {rest};
            for (const auto& p : paths) {
                bool inside = false;
                // The added backslash keeps a neighbour such as "Velicora2" from passing as part
                // of "Velicora".
                for (const auto& d : dirs) inside = inside || p == d || p.compare(0, d.size() + 1, d + "\\") == 0;
                if (!inside) out.push_back(c);
            }
        }
        return out;
    }
};

TEST_F(Launcher, firstStartDeploysThePageAndItsVersion) {
    EXPECT_TRUE(run());
    EXPECT_EQ(P.data(page), kPage);
    EXPECT_EQ(P.data(version), tag);
    // The page is written under this temporary name and then renamed, so nothing may remain of it
    // after a success.
    EXPECT_FALSE(P.has(page + ".nuovo"));
    EXPECT_TRUE(P.boxes.empty());
    // No browser: the default handler gets the page's plain path.
    EXPECT_EQ(P.opened, std::vector<std::string>{page});
    // Once the page has gone to the default handler there is no window to watch for, and a fixed
    // two seconds pass instead.
    EXPECT_EQ(P.sleeps, std::vector<int64_t>{2000});
    EXPECT_TRUE(changesOutside({dir}).empty());
}

TEST_F(Launcher, secondStartWritesNothing) {
    ASSERT_TRUE(run());
    P.changes.clear();
    const int notices = P.assocNotices;
    EXPECT_TRUE(run());
    // The change log includes registry entries, so this covers the association too. The message
    // after << is evaluated only on failure, so front() is not called on an empty list.
    EXPECT_TRUE(P.changes.empty()) << P.changes.front();
    EXPECT_EQ(P.assocNotices, notices);
}

TEST_F(Launcher, staleCopiesAreRewritten) {
    struct Case {
        const char* what;
        std::string versionText;  // empty: no version file
        std::string pageText;
        bool rewritten;
    };
    // A copy is kept when the trimmed version file equals the embedded tag and the page has the
    // size named in it. The page's content is not compared: the second rewritten case has the
    // right page and is still replaced because its tag differs.
    const std::vector<Case> cases = {
        {"matching", tag, kPage, false},
        {"version with white space around", "  " + tag + "\r\n", kPage, false},
        {"size differs from the tag", tag, kPage + "x", true},
        {"same size, other tag", std::string(64, 'b') + " " + std::to_string(kPage.size()), kPage, true},
        {"corrupt version file", "\x01\xff garbage", kPage, true},
        {"tag with a third field", tag + " 1", kPage, true},
        {"no version file", "", kPage, true},
        {"version file far too large", std::string(5000, ' ') + tag, kPage, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform Q;
        // Resets the machine between cases. dir, page and version stay valid because a new machine
        // has the same default cache folder.
        P = Q;
        P.addDir(dir);
        P.addFile(page, c.pageText);
        if (!c.versionText.empty()) P.addFile(version, c.versionText);
        EXPECT_TRUE(run());
        // A write to the temporary name is the sign of a rewrite; other changes, such as those in
        // the registry, happen on every one of these runs.
        const bool wrote = std::find(P.changes.begin(), P.changes.end(), "write " + page + ".nuovo") != P.changes.end();
        EXPECT_EQ(wrote, c.rewritten);
        // A kept page must still hold the text the case put there.
        EXPECT_EQ(P.data(page), c.rewritten ? kPage : c.pageText);
        if (c.rewritten) {
            EXPECT_EQ(P.data(version), tag);
        }
    }
}

// A matching version file alone is not enough, because the page it describes may have been
// deleted.
TEST_F(Launcher, missingPageIsRewrittenEvenWithAMatchingVersion) {
    P.addDir(dir);
    P.addFile(version, tag);
    EXPECT_TRUE(run());
    EXPECT_EQ(P.data(page), kPage);
}

TEST_F(Launcher, cacheFolderFailingFallsBackToTemp) {
    const std::string tdir = P.temp + "\\Velicora";
    struct Case {
        const char* what;
        void (*arrange)(FakePlatform&, const std::string& dir);
    };
    // Each case stops the first folder at a different step: creating it, writing the temporary
    // file, renaming it, finding a file in its place, or having no path at all. All of them must
    // end in the temp folder without a message.
    const std::vector<Case> cases = {
        {"folder cannot be created", [](FakePlatform& p, const std::string& d) { p.failMkdir.insert(d); }},
        {"folder is read-only", [](FakePlatform& p, const std::string& d) { p.failWrite.insert(d); }},
        {"rename refused", [](FakePlatform& p, const std::string& d) { p.failRename.insert(d); }},
        {"a file stands where the folder goes", [](FakePlatform& p, const std::string& d) { p.addFile(d, "x"); }},
        {"no cache folder known", [](FakePlatform& p, const std::string&) { p.cache.clear(); }},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        P = FakePlatform();
        c.arrange(P, dir);
        P.browser = "C:\\Edge\\msedge.exe";
        P.addFile(P.browser, "");
        EXPECT_TRUE(run());
        EXPECT_EQ(P.data(tdir + "\\Velicora.html"), kPage);
        EXPECT_EQ(P.data(tdir + "\\Velicora.versione"), tag);
        ASSERT_EQ(P.started.size(), 1u);
        EXPECT_EQ(P.started[0].second[0], "--app=file:///C:/Users/Nicol%C3%B2/AppData/Local/Temp/Velicora/Velicora.html#exe");
        EXPECT_TRUE(P.boxes.empty());
        // Both folders are allowed, because a refused rename comes after a write into the first
        // one.
        EXPECT_TRUE(changesOutside({dir, tdir}).empty());
    }
}

TEST_F(Launcher, noUsableFolderShowsTheDeploymentMessage) {
    // The first folder can be created but not written, the second cannot even be created. The
    // message shows the error of the last folder tried.
    P.failWrite.insert(dir);
    P.failMkdir.insert(P.temp + "\\Velicora");
    P.browser = "C:\\Edge\\msedge.exe";
    // The project file does not exist, yet a single message appears: without a page the launcher
    // stops before starting a browser or opening anything.
    EXPECT_FALSE(run({"x.velicora"}));
    ASSERT_EQ(P.boxes.size(), 1u);
    EXPECT_EQ(P.boxes[0],
              "Velicora|Velicora non riesce a preparare la propria pagina nella cartella dell'utente.\n\n" + P.temp +
                  "\\Velicora: accesso negato");
    EXPECT_TRUE(P.started.empty());
    EXPECT_TRUE(P.opened.empty());
}

TEST_F(Launcher, corruptEmbeddedPageStopsAtOnce) {
    // Half a gzip stream ends before its trailer, so unpacking cannot complete.
    const std::string bad = gz.substr(0, gz.size() / 2);
    emb.pageGz = bad;
    EXPECT_FALSE(run());
    ASSERT_EQ(P.boxes.size(), 1u);
    EXPECT_NE(P.boxes[0].find("la pagina incorporata nel programma è danneggiata"), std::string::npos);
    // Another folder would not help when the embedded data itself is damaged.
    EXPECT_FALSE(P.has(P.temp + "\\Velicora"));  // the other candidate is not tried
    EXPECT_FALSE(P.has(page));
}

TEST_F(Launcher, argumentRules) {
    P.addFile(P.cwd + "\\a.velicora", "{}");
    P.addFile(P.cwd + "\\A.JSON", "{}");
    P.addFile(P.cwd + "\\note.txt", "x");
    // A folder with the right extension, to show that the name alone is not enough.
    P.addDir(P.cwd + "\\x.velicora");
    P.addFile("/data/a.velicora", "{}");
    P.addFile("/p", "{}");
    P.addFile(P.cwd + "\\dir.velicora", "{}");
    // This file exists, so its refusal below comes from the leading dash, which marks an option.
    P.addFile(P.cwd + "\\-x.velicora", "{}");
    const std::string cw = P.cwd + "\\";
    struct Case {
        std::vector<std::string> args;
        std::string want;
    };
    // The first argument that passes every test wins, and the rest are ignored. Quotes left over
    // from a command line are stripped before the checks, so an argument of two quotes becomes
    // empty. The extension is compared without regard to case, and a relative name comes back
    // joined to the current folder.
    const std::vector<Case> cases = {
        {{"-x", "/p", "", "x.velicora"}, ""},
        {{"-x", "/p", "", "x.velicora", "a.velicora"}, cw + "a.velicora"},
        {{"/data/a.velicora"}, "/data/a.velicora"},
        {{"A.JSON"}, cw + "A.JSON"},
        {{"\"\"a.velicora\""}, cw + "a.velicora"},
        {{"\"\""}, ""},
        {{"note.txt", "missing.velicora", "a.velicora"}, cw + "a.velicora"},
        {{"dir.velicora\\note"}, ""},
        {{"-x.velicora"}, ""},
        {{cw + "a.velicora", cw + "A.JSON"}, cw + "a.velicora"},
        {{}, ""},
    };
    for (const auto& c : cases) {
        std::string shown;
        // Brackets make empty arguments visible in a failure message.
        for (const auto& a : c.args) shown += "[" + a + "]";
        SCOPED_TRACE(shown);
        EXPECT_EQ(openArg(P, c.args), c.want);
    }
}

TEST_F(Launcher, shortSlashArgumentsCountBrowserCharacters) {
    // "/è" is two characters but three bytes: still too short to be a path.
    P.addFile("/è.json", "{}");
    EXPECT_EQ(openArg(P, {"/è"}), "");
    EXPECT_EQ(openArg(P, {"/è.json"}), "/è.json");
}

TEST_F(Launcher, projectFileIsHandedOverThroughAScript) {
    // The name holds an apostrophe, quotes, spaces and an accent, so the script's quoting is tried
    // on the name as well as on the content.
    const std::string file = P.cwd + "\\Rete d'\"esempio\" è.velicora";
    P.addFile(file, "{\"a\":\"<b>&\"}\n");
    P.browser = "C:\\Edge\\msedge.exe";
    // The script is named after the wall clock in milliseconds: 1700000000000 + 5. Nothing sleeps
    // before it is written, so the number is exact.
    P.mono = 5;
    ASSERT_TRUE(run({file}));
    const std::string name = "apri-1700000000005.js";
    EXPECT_EQ(P.data(dir + "\\" + name),
              "window.velicoraApri={\"nome\":\"Rete d'\\\"esempio\\\" è.velicora\","
              "\"testo\":\"{\\\"a\\\":\\\"\\u003cb\\u003e\\u0026\\\"}\\n\"};\n");
    // The script also goes through a temporary name, so a browser cannot load it half written.
    EXPECT_FALSE(P.has(dir + "\\" + name + ".nuovo"));
    ASSERT_EQ(P.started.size(), 1u);
    EXPECT_EQ(P.started[0].first, "C:\\Edge\\msedge.exe");
    EXPECT_EQ(P.started[0].second,
              (std::vector<std::string>{
                  "--app=file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#exe&apri=" + name,
                  "--start-maximized", "--no-first-run", "--no-default-browser-check"}));
    // The page accepts only this shape of script name.
    EXPECT_TRUE(std::regex_match(name, std::regex("apri-[0-9]{6,20}\\.js")));
    // The user's file is only read; its content travels in the script.
    EXPECT_EQ(P.data(file), "{\"a\":\"<b>&\"}\n");
    EXPECT_TRUE(changesOutside({dir}).empty());
}

TEST_F(Launcher, handOffWithoutBrowserOpensTheAddress) {
    const std::string file = P.cwd + "\\rete.velicora";
    P.addFile(file, "{}");
    ASSERT_TRUE(run({file}));
    // With a project, the default handler must get the full address, because a plain path as in
    // the first test could not carry the script's name.
    ASSERT_EQ(P.opened.size(), 1u);
    EXPECT_EQ(P.opened[0],
              "file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#exe&apri=apri-1700000000000.js");
}

TEST_F(Launcher, sizeLimitToTheByte) {
    P.browser = "C:\\Edge\\msedge.exe";
    const std::string ok = P.cwd + "\\grande.velicora", big = P.cwd + "\\enorme.velicora";
    P.addFile(ok, "{}");
    // The reported size is changed while the data stays at two bytes, so the limit is tested
    // without building a huge file. Exactly kMaxProject passes, one byte more does not.
    P.fs[ok].size = kMaxProject;
    P.addFile(big, "{}");
    P.fs[big].size = kMaxProject + 1;

    ASSERT_TRUE(run({ok}));
    EXPECT_TRUE(P.boxes.empty());
    // The machine is shared by both runs, so back() picks the start that belongs to the latest
    // one.
    EXPECT_NE(P.started.back().second[0].find("#exe&apri=apri-"), std::string::npos);

    ASSERT_TRUE(run({big}));
    ASSERT_EQ(P.boxes.size(), 1u);
    EXPECT_EQ(P.boxes[0], "Velicora|Velicora non riesce a leggere il file\n" + big +
                              "\n\nil file è troppo grande per essere un progetto di Velicora");
    // The page still opens, without a project.
    EXPECT_EQ(P.started.back().second[0],
              "--app=file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#exe");
}

TEST_F(Launcher, unreadableProjectStillOpensThePage) {
    const std::string f = P.cwd + "\\chiuso.velicora";
    P.addFile(f, "{}");
    // stat still finds the file, so it is accepted as an argument and fails later, when its
    // content is read.
    P.fs[f].unreadable = true;
    P.browser = "C:\\Edge\\msedge.exe";
    // A project that cannot be read is reported but does not count as failure: the run returns
    // true and the address has no script in it.
    ASSERT_TRUE(run({f}));
    ASSERT_EQ(P.boxes.size(), 1u);
    EXPECT_EQ(P.boxes[0], "Velicora|Velicora non riesce a leggere il file\n" + f + "\n\n" + f + ": accesso negato");
    EXPECT_EQ(P.started.back().second[0],
              "--app=file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#exe");
    EXPECT_TRUE(changesOutside({dir}).empty());
}

TEST_F(Launcher, scriptsOfTheSameMillisecondShareOneName) {
    P.addDir(dir);
    P.addFile(P.cwd + "\\uno.velicora", "1");
    P.addFile(P.cwd + "\\due.velicora", "2");
    const auto a = writeOpenScript(P, dir, P.cwd + "\\uno.velicora", 1700000000123);
    // The name comes from the time alone, so the second script replaces the first and a single
    // file with the content of "due" remains.
    const auto b = writeOpenScript(P, dir, P.cwd + "\\due.velicora", 1700000000123);
    ASSERT_TRUE(a.error.empty() && b.error.empty());
    EXPECT_EQ(a.name, "apri-1700000000123.js");
    EXPECT_EQ(b.name, a.name);
    EXPECT_EQ(P.data(dir + "\\" + a.name), openScriptText("due.velicora", "2"));
    EXPECT_EQ(P.list(dir)->size(), 1u);
}

TEST_F(Launcher, scriptWhoseRenameFailsLeavesNothing) {
    P.addDir(dir);
    P.addFile(P.cwd + "\\uno.velicora", "1");
    // The prefix blocks moves to the final script name but not the write before it, so the
    // temporary file does exist when the failure comes.
    P.failRename.insert(dir + "\\apri-");
    const auto s = writeOpenScript(P, dir, P.cwd + "\\uno.velicora", 42);
    EXPECT_EQ(s.error, dir + "\\apri-42.js: accesso negato");
    // An empty listing proves that the temporary file was removed after the refused rename.
    EXPECT_TRUE(P.list(dir)->empty());
}

TEST_F(Launcher, oldScriptsAreCleanedAfterTwoMinutes) {
    const int64_t now = P.epochMs();
    P.addDir(dir);
    struct Entry {
        std::string name;
        int64_t age;
        bool dir;
        bool kept;
    };
    // A script is removed when its name starts with "apri-", ends in .js or .js.nuovo, it is a
    // file, and its age is over 120000 ms. Each kept entry breaks one of these rules; leftovers of
    // an interrupted write fall under the same limit.
    const std::vector<Entry> entries = {
        {"apri-1.js", 119000, false, true},
        {"apri-2.js", 121000, false, false},
        {"apri-3.js.nuovo", 121000, false, false},
        {"apri-4.js", 120000, false, true},  // "more than" two minutes
        {"apri-5.js", 500000, true, true},   // a folder
        {"vecchio.js", 500000, false, true},
        {"apri-6.txt", 500000, false, true},
        {"Velicora.html", 500000, false, true},
    };
    for (const auto& e : entries) {
        if (e.dir) P.addDir(dir + "\\" + e.name);
        else P.addFile(dir + "\\" + e.name, "x");
        // The time is set afterwards, because addDir leaves it at 0 and addFile treats 0 as "now".
        P.fs[dir + "\\" + e.name].mtime = now - e.age;
    }
    cleanOpenScripts(P, dir, now);
    for (const auto& e : entries) EXPECT_EQ(P.has(dir + "\\" + e.name), e.kept) << e.name;
    cleanOpenScripts(P, dir + "\\manca", now);  // a missing folder is no error
}

TEST_F(Launcher, cleaningRunsBeforeTheNewScript) {
    P.addDir(dir);
    // 200000 ms is past the limit of two minutes, while the new script has age 0 and stays.
    P.addFile(dir + "\\apri-1.js", "x", P.epochMs() - 200000);
    P.addFile(P.cwd + "\\uno.velicora", "1");
    ASSERT_TRUE(run({"uno.velicora"}));
    EXPECT_FALSE(P.has(dir + "\\apri-1.js"));
    EXPECT_TRUE(P.has(dir + "\\apri-1700000000000.js"));
}

WindowInfo win(bool visible, const char* cls, const char* title) { return {visible, cls, title}; }

TEST(WindowScan, flags) {
    struct Case {
        WindowInfo w;
        bool ready, seen, goOn;
    };
    // Only visible windows with a browser's class count. A title that starts with the page's own
    // makes the window ready, and one that merely contains "Velicora", in this exact case, makes
    // it seen. The launcher's own VelicoraAvvio window is ignored whatever its title.
    const std::vector<Case> cases = {
        {win(true, "Chrome_WidgetWin_1", "Velicora simulatore di rete"), true, true, false},
        {win(true, "Chrome_WidgetWin_1", "Avvio di Velicora"), false, true, true},
        {win(false, "Chrome_WidgetWin_1", "Velicora simulatore di rete"), false, false, true},
        {win(true, "VelicoraAvvio", "Velicora simulatore di rete"), false, false, true},
        {win(true, "Chrome_WidgetWin_0", "Documento - Velicora simulatore"), false, true, true},
        {win(true, "Chrome_WidgetWin_1", "velicora simulatore"), false, false, true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.w.cls + " / " + c.w.title);
        ScanFlags f;
        // The return value tells the enumeration whether to go on; it turns false at a ready
        // window, since later ones cannot change the answer.
        EXPECT_EQ(enumProc(c.w, f), c.goOn);
        EXPECT_EQ(f.ready, c.ready);
        EXPECT_EQ(f.seen, c.seen);
    }
}

TEST_F(Launcher, waitingRules) {
    const WindowInfo loading = win(true, "Chrome_WidgetWin_1", "Avvio di Velicora");
    const WindowInfo ready = win(true, "Chrome_WidgetWin_1", "Velicora simulatore di rete");
    const WindowInfo other = win(true, "Chrome_WidgetWin_1", "Posta in arrivo");
    struct Case {
        const char* what;
        std::function<std::vector<WindowInfo>(int64_t)> at;
        int64_t waited;
        int scans;
    };
    // Scans come every 100 ms from time 0, so 3000 ms takes 31 of them. A page that is ready at
    // once still waits 1000 ms in all. A window seen at 1000 but never ready is given more than
    // 6000 ms: at 7000 the time is not yet over, at 7100 it is, after 72 scans. With nothing seen
    // the wait ends at 25000.
    const std::vector<Case> cases = {
        {"already open", [&](int64_t) { return std::vector{other, ready}; }, 1000, 1},
        {"ready after 3 s", [&](int64_t t) { return t >= 3000 ? std::vector{ready} : std::vector{loading}; }, 3000, 31},
        {"never ready, seen from 1 s", [&](int64_t t) { return t >= 1000 ? std::vector{loading} : std::vector{other}; },
         7100, 72},
        {"nothing ever shows", [&](int64_t) { return std::vector{other}; }, 25000, 251},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        // A new machine sets clock and counters back to 0, and the window source has to be
        // assigned after it or it would be lost.
        P = FakePlatform();
        P.browser = "C:\\Edge\\msedge.exe";
        P.windowsAt = c.at;
        EXPECT_TRUE(run());
        EXPECT_EQ(P.mono, c.waited);
        EXPECT_EQ(P.scans, c.scans);
        EXPECT_EQ(P.started.size(), 1u);
        EXPECT_TRUE(P.opened.empty());
    }
}

TEST_F(Launcher, withoutWindowListNothingIsAwaited) {
    P.hasWindowList = false;
    P.browser = "/usr/bin/chromium";
    EXPECT_TRUE(run());
    // Without a window list there is no sign to wait for, so not even the minimum wait applies.
    EXPECT_TRUE(P.sleeps.empty());
    EXPECT_EQ(P.started.size(), 1u);
}

TEST_F(Launcher, browserThatCannotStartFallsBackToTheDefaultHandler) {
    P.browser = "C:\\Edge\\msedge.exe";
    // startBrowser then returns an error and records nothing; from there the run behaves as if no
    // browser had been found, with the plain path and the two-second wait.
    P.startFails = true;
    EXPECT_TRUE(run());
    EXPECT_EQ(P.opened, std::vector<std::string>{page});
    EXPECT_EQ(P.sleeps, std::vector<int64_t>{2000});
}

TEST_F(Launcher, fragmentsKeepTheirShape) {
    // The page also accepts the hand-off without "exe&"; both stay readable in the address.
    EXPECT_EQ(fileURL(page, "apri=apri-1700000000000.js", '\\'),
              "file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#apri=apri-1700000000000.js");
    EXPECT_EQ(fileURL(page, "exe&apri=apri-1700000000000.js", '\\'),
              "file:///C:/Users/Nicol%C3%B2/AppData/Local/Velicora/Velicora.html#exe&apri=apri-1700000000000.js");
}

// --- Windows flavour: registry and browser search ---------------------------

TEST_F(Launcher, associationTable) {
    ensureAssoc(P);
    // Both parts are quoted because they may contain spaces; Windows puts the path of the opened
    // file in place of %1.
    const std::string cmd = "\"C:\\Program Files\\Velicora\\Velicora.exe\" \"%1\"";
    const std::string C = "Software\\Classes\\";
    struct Row {
        std::string key, name, value;
        bool none;
    };
    // Two rows have no text but differ in kind: the OpenWithProgids entry is a value without data,
    // the SupportedTypes entry an empty string. In DefaultIcon, a negative number after the comma
    // selects an icon by its resource id.
    const std::vector<Row> rows = {
        {".velicora", "", "Velicora.Progetto", false},
        {".velicora", "Content Type", "application/x-velicora", false},
        {".velicora", "PerceivedType", "document", false},
        {".velicora\\OpenWithProgids", "Velicora.Progetto", "", true},
        {"Velicora.Progetto", "", "Progetto di Velicora", false},
        {"Velicora.Progetto", "FriendlyTypeName", "Progetto di Velicora", false},
        {"Velicora.Progetto\\DefaultIcon", "", "\"C:\\Program Files\\Velicora\\Velicora.exe\",-2", false},
        {"Velicora.Progetto\\shell\\open\\command", "", cmd, false},
        {"Applications\\Velicora.exe\\SupportedTypes", ".velicora", "", false},
        {"Applications\\Velicora.exe\\shell\\open\\command", "", cmd, false},
    };
    // Comparing the count as well catches values written beyond those in the table.
    EXPECT_EQ(P.reg.size(), rows.size());
    for (const auto& r : rows) {
        auto it = P.reg.find({RegRoot::currentUser, C + r.key, r.name});
        ASSERT_NE(it, P.reg.end()) << r.key << " " << r.name;
        EXPECT_EQ(it->second.value, r.value);
        EXPECT_EQ(it->second.none, r.none);
    }
    // One notice covers all ten writes.
    EXPECT_EQ(P.assocNotices, 1);
}

TEST_F(Launcher, associationIsRewrittenWhenAnyTextDiffers) {
    ensureAssoc(P);
    P.changes.clear();
    ensureAssoc(P);
    EXPECT_TRUE(P.changes.empty());
    // The launcher moved: its command changes, every row is written again.
    P.self = "D:\\Velicora.exe";
    ensureAssoc(P);
    // The launcher's path occurs in just three of the ten values, the icon and the two commands,
    // yet all ten are written again.
    EXPECT_EQ(P.changes.size(), 10u);
    EXPECT_EQ(P.regAt("Software\\Classes\\Applications\\Velicora.exe\\shell\\open\\command", ""),
              "\"D:\\Velicora.exe\" \"%1\"");
    // One notice for the first writing and one for the move; the unchanged call in between gave
    // none.
    EXPECT_EQ(P.assocNotices, 2);
}

TEST_F(Launcher, findBrowserOrder) {
    const std::string ap = "SOFTWARE\\Microsoft\\Windows\\CurrentVersion\\App Paths\\";
    const std::string edge86 = "C:\\Program Files (x86)\\Microsoft\\Edge\\Application\\msedge.exe";
    const std::string chromeLocal = "C:\\Users\\Nicolò\\AppData\\Local\\Google\\Chrome\\Application\\chrome.exe";
    struct Case {
        const char* what;
        std::function<void(FakePlatform&)> arrange;
        std::string want;
    };
    // The order is all of Edge before all of Chrome, and for each the machine's App Path, the
    // user's App Path, then the program folders. Each candidate must exist as a file, so a stale
    // registry entry leads on to the next place.
    const std::vector<Case> cases = {
        {"nothing anywhere", [](FakePlatform&) {}, ""},
        {"machine App Path, quoted",
         [&](FakePlatform& p) {
             p.addFile("C:\\Edge\\msedge.exe", "");
             // Spaces and quotes around the registry value must be stripped before the file is
             // looked up.
             p.reg[{RegRoot::localMachine, ap + "msedge.exe", ""}] = {" \"C:\\Edge\\msedge.exe\" "};
         },
         "C:\\Edge\\msedge.exe"},
        {"machine App Path stale, user one good",
         [&](FakePlatform& p) {
             p.addFile("C:\\U\\msedge.exe", "");
             p.reg[{RegRoot::localMachine, ap + "msedge.exe", ""}] = {"C:\\manca\\msedge.exe"};
             p.reg[{RegRoot::currentUser, ap + "msedge.exe", ""}] = {"C:\\U\\msedge.exe"};
         },
         "C:\\U\\msedge.exe"},
        {"program files, (x86) first",
         [&](FakePlatform& p) {
             p.envs["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
             p.envs["ProgramFiles"] = "C:\\Program Files";
             p.addFile(edge86, "");
             p.addFile("C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe", "");
         },
         edge86},
        {"empty variable skipped",
         [&](FakePlatform& p) {
             // An empty variable is treated like a missing one; used as it is, it would give a
             // path starting at the root of the current drive.
             p.envs["ProgramFiles(x86)"] = "";
             p.envs["LocalAppData"] = "C:\\Users\\Nicolò\\AppData\\Local";
             p.addFile(chromeLocal, "");
         },
         chromeLocal},
        {"Edge in a folder beats Chrome in the registry",
         [&](FakePlatform& p) {
             p.envs["ProgramFiles(x86)"] = "C:\\Program Files (x86)";
             p.addFile(edge86, "");
             p.addFile("C:\\Chrome\\chrome.exe", "");
             p.reg[{RegRoot::localMachine, ap + "chrome.exe", ""}] = {"C:\\Chrome\\chrome.exe"};
         },
         edge86},
        {"a folder named like the browser is no browser",
         [&](FakePlatform& p) {
             p.envs["ProgramFiles"] = "C:\\Program Files";
             // The path exists, so a test for existence alone would accept it.
             p.addDir("C:\\Program Files\\Microsoft\\Edge\\Application\\msedge.exe");
         },
         ""},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        FakePlatform p;
        c.arrange(p);
        // This is the core's free function, not the machine's member of the same name, which just
        // returns a preset answer.
        EXPECT_EQ(findBrowser(p), c.want);
    }
}

// --- POSIX flavour: desktop entry, MIME type, PATH ---------------------------

struct Posix : ::testing::Test {
    FakePlatform P;
    Posix() {
        P = FakePlatform();
        P.sepChar = '/';
        // The default machine starts with folders split at backslashes; they are dropped after the
        // separator changes and before the new ones are added.
        P.fs.clear();
        P.cache = "/home/u/.cache";
        P.temp = "/tmp/velicora-1000";
        P.cwd = "/home/u";
        P.addDir(P.cache);
        P.addDir(P.temp);
        P.dataHome = "/home/u/.local/share";
        P.desktopFlavour = true;
        P.self = "/opt/velicora/velicora-launcher";
    }
};

TEST_F(Posix, desktopEntryAndMimeTypeAreWrittenOnce) {
    // The result tells whether anything was written: true on the first call, false once both files
    // already hold the expected text.
    EXPECT_TRUE(ensureDesktopAssoc(P, P.dataHome));
    const auto files = desktopFiles(P, P.dataHome, P.self);
    EXPECT_EQ(files.mimePath, "/home/u/.local/share/mime/packages/velicora.xml");
    EXPECT_EQ(files.desktopPath, "/home/u/.local/share/applications/velicora.desktop");
    EXPECT_EQ(P.data(files.mimePath), files.mimeText);
    EXPECT_NE(files.mimeText.find("<glob pattern=\"*.velicora\"/>"), std::string::npos);
    // The placeholder stands outside the quotes, because the desktop replaces %f with a single
    // file name on its own.
    EXPECT_NE(files.desktopText.find("\nExec=\"/opt/velicora/velicora-launcher\" %f\n"), std::string::npos);
    EXPECT_NE(files.desktopText.find("\nMimeType=application/x-velicora;\n"), std::string::npos);
    EXPECT_EQ(P.assocNotices, 1);
    P.changes.clear();
    EXPECT_FALSE(ensureDesktopAssoc(P, P.dataHome));
    EXPECT_TRUE(P.changes.empty());
    EXPECT_EQ(P.assocNotices, 1);
}

TEST_F(Posix, execLineQuoting) {
    struct Case {
        std::string self, exec;
    };
    // Two layers of escaping apply. Inside the quotes a quote, backtick, dollar or backslash gets
    // a backslash in front; then each backslash is doubled for the desktop file. So a quote ends
    // up behind two backslashes, and one backslash becomes four. A percent sign is doubled, since
    // a single one would start a placeholder.
    const std::vector<Case> cases = {
        {"/opt/Velicora è/v l", "Exec=\"/opt/Velicora è/v l\" %f\n"},
        {"/o/a\"b", "Exec=\"/o/a\\\\\"b\" %f\n"},
        {"/o/$HOME`x`", "Exec=\"/o/\\\\$HOME\\\\`x\\\\`\" %f\n"},
        {"/o/100%", "Exec=\"/o/100%%\" %f\n"},
        {"/o/a\\b", "Exec=\"/o/a\\\\\\\\b\" %f\n"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.self);
        const auto f = desktopFiles(P, P.dataHome, c.self);
        // The newline in front makes sure that Exec stands at the start of its line.
        EXPECT_NE(f.desktopText.find("\n" + c.exec), std::string::npos) << f.desktopText;
    }
}

TEST_F(Posix, launcherNameWithANewlineIsNotRegistered) {
    // A newline in the path would end the Exec line and begin another one, so nothing at all is
    // written for such a name.
    P.self = "/opt/a\nExec=/bin/evil";
    EXPECT_FALSE(ensureDesktopAssoc(P, P.dataHome));
    EXPECT_TRUE(P.changes.empty());
}

TEST_F(Posix, browserOnPath) {
    P.addFile("/usr/bin/google-chrome", "");
    P.addFile("/opt/bin/chromium", "");
    P.addFile("/home/u/bin/chromium", "");
    P.addDir("/x/chromium");
    // Each entry is a trap or a choice: "bin" would lead to /home/u/bin but is relative,
    // /x/chromium is a folder, and /usr/bin has only Chrome. The search runs through the whole
    // PATH for the first name before trying the second, so /opt/bin wins although it comes last.
    P.envs["PATH"] = "bin:/x:/usr/bin:/opt/bin";
    // Chromium anywhere on PATH wins over Chrome; relative entries are not searched.
    EXPECT_EQ(findOnPath(P, {"chromium", "google-chrome"}), "/opt/bin/chromium");
    P.envs["PATH"] = "/usr/bin";
    EXPECT_EQ(findOnPath(P, {"chromium", "google-chrome"}), "/usr/bin/google-chrome");
    P.envs.erase("PATH");
    // A missing PATH gives an empty answer rather than an error.
    EXPECT_EQ(findOnPath(P, {"chromium"}), "");
}

TEST_F(Posix, wholeRunUsesSlashAddresses) {
    P.browser = "/usr/bin/chromium";
    P.hasWindowList = false;
    P.addFile("/home/u/rete #1.velicora", "{}");
    // Nothing is deployed yet, so the page is written even though the tag does not name its size.
    ASSERT_TRUE(openWork(P, {testing::gzip(kPage), "x 3"}, {"rete #1.velicora"}));
    EXPECT_EQ(P.data("/home/u/.cache/Velicora/Velicora.html"), kPage);
    ASSERT_EQ(P.started.size(), 1u);
    // The space and # of the project's name need no escaping here, because the address carries the
    // name of the script and the script carries that of the project.
    EXPECT_EQ(P.started[0].second[0],
              "--app=file:///home/u/.cache/Velicora/Velicora.html#exe&apri=apri-1700000000000.js");
    EXPECT_NE(P.data("/home/u/.cache/Velicora/apri-1700000000000.js").find("\"nome\":\"rete #1.velicora\""),
              std::string::npos);
}

}  // namespace
}  // namespace velicora::launcher
