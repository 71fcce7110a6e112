// The operator's side of a station set up wrongly, with the built programs:
// a failed run says why on standard error, one line below its screen, and
// tolvane-check names each mistake beforehand (exit code 1), a correct
// station included (exit code 0, no problem).
#include "real_station.h"
#include "station_checks.h"

#include <sys/stat.h>

#include <fstream>
#include <iterator>
#include <ostream>

namespace tolvane::e2e {
namespace {

// Runs the built programs against a station laid out under root and compares exit codes and
// printed text. A table of mistakes drives one parameterised test: an entry's apply function
// alters the fixture, tolvane-check runs on the result, and tolvane itself follows on the same
// files where the entry expects a diagnostic. The fixture is the state they share: its files and
// the names in unset, which without() reads while a launch is being built, so they have to be set
// before runCheck or runStation. The remaining tests expect a clean check, except for the first
// half of the last one, which starts with wrong hook settings and then corrects them.
const std::string unlisted = "OTHER FAX";
// The RecordNameMisspelt entry has this name in its expected problem text, so the two change
// together.
const std::string faxName = "FAX0001.FAX";

// The configuration of the station, value by value.
std::vector<std::string> defaultValues() {
    // Returned by value from a fresh StationConfig, so a caller may cut or change its copy, as
    // NineValues does.
    return StationConfig().values();
}

// The using lines make these base members reachable through an Operator&. The table's functions
// need that, because they are plain functions outside the class.
class Operator : public RealStation {
  public:
    using RealStation::extraEnvironment;
    using RealStation::senders;
    using RealStation::write;

    // Takes the raw list and line ending, so a test can write a file with too few values or with
    // LF alone, which setValue gives no way to ask for.
    void configureValues(const std::vector<std::string>& values, const std::string& lineEnd) {
        write(std::string("STATION/") + input::configFileName,
              StationConfig::textOf(values, lineEnd));
    }
    // Starts from a default StationConfig on each call, so a value set by an earlier call is not
    // carried over.
    void setValue(ConfigValue value, const std::string& text) {
        configure(StationConfig().set(value, text));
    }
    // The assertion is fatal but returns from this helper only; a caller that must stop as well
    // has to ask HasFatalFailure. The :: is needed because the member hides the system call of the
    // same name.
    void chmod(const std::string& relative, mode_t mode) const {
        ASSERT_EQ(::chmod((root / relative).c_str(), mode), 0) << relative;
    }
    // Gives the program no arguments, only the station's folder. The hook tests build their launch
    // themselves, because they pass a settings file and leave the folder empty.
    RedirectedResult runCheck() const {
        return runRedirected(without(launch(built("tolvane-check"), {}, "STATION")), 30s);
    }
    // Goes through without() just as runCheck does, so both programs see the same variables taken
    // away.
    RedirectedResult runStation() const { return runRedirected(without(tolvane()), 60s); }
    // The launch with the entries of `unset` taken away.
    Launch without(Launch l) const {
        for (const std::string& name : unset) {
            // The = belongs to the match: taking away PATH must not also erase an entry such as
            // PATHEXT=x.
            std::erase_if(l.environment, [&name](const std::string& entry) {
                return entry.starts_with(name + "=");
            });
            // Erasing covers the entries the launch sets itself; the name is also recorded as
            // unset, so the variable is meant to be absent and not just left at its former value.
            l.unset.push_back(name);
        }
        return l;
    }
    // Empty unless a mistake such as InterpreterNotSet fills it, and then without() hands the
    // launch back as it came.
    std::vector<std::string> unset; // environment entries taken away
};

// Follows << in the assertions, so the text is built only when one fails, and it carries both
// streams because the cause may be in either.
std::string shown(const RedirectedResult& r) {
    return "exit " + std::to_string(r.exitCode) + "\nstdout:\n" + r.output + "\nstderr:\n" +
           r.errors;
}

struct Mistake {
    // Becomes the last part of the test's name, so it must be unique and made of letters and
    // digits.
    const char* name;
    // A plain function pointer, so the lambdas in the table cannot capture anything; what they
    // need comes through the Operator.
    void (*apply)(Operator&);
    // What tolvane's diagnostic line holds after "tolvane: ", in order;
    // empty when the mistake fails no run (it only keeps faxes from going).
    std::vector<std::string> diagnostic;
    // Looked for inside a single line that starts with "problem: ". Texts that lead up to a host
    // path stop at the opening parenthesis, since that path depends on where root is.
    std::string problem; // what tolvane-check's problem line holds
};

const Mistake mistakes[] = {
    {"NineValues",
     [](Operator& s) {
         auto values = defaultValues();
         // Drops value 10, the hold mode. The lines keep their CR LF, so the count is the only
         // thing wrong and the read after the ninth value meets the end of the file.
         values.pop_back();
         s.configureValues(values, "\r\n");
     },
     {"input past end: reading the configuration C:\\STATION\\TOLVANE.CFG (",
      "/STATION/TOLVANE.CFG): "},
     "TOLVANE.CFG holds only 9 values where tolvane reads ten"},
    {"ConfigurationWithLineFeeds",
     [](Operator& s) { s.configureValues(defaultValues(), "\n"); },
     {"input past end: reading the configuration C:\\STATION\\TOLVANE.CFG ("},
     "TOLVANE.CFG has lines ended by LF alone"},
    {"SenderListWithLineFeeds",
     [](Operator& s) { s.senders("+1 555 0100\nJUNKFAX INC\nEOF\n"); },
     {"input past end: reading the sender list C:\\STATION\\SENDERS.LST ("},
     "the sender list has lines ended by LF alone"},
    {"SenderListInAMissingFolder",
     [](Operator& s) { s.setValue(ConfigValue::senderList, "C:\\LISTS\\SENDERS.LST"); },
     {"path not found: opening the sender list C:\\LISTS\\SENDERS.LST (",
      "/LISTS/SENDERS.LST): No such file or directory\n"},
     "path not found: opening the sender list C:\\LISTS\\SENDERS.LST ("},
    {"NotEightThree",
     [](Operator& s) { s.setValue(ConfigValue::senderList, "C:\\STATION\\senders-list.txt"); },
     {"bad file name: opening the sender list C:\\STATION\\senders-list.txt: not a DOS path"},
     "\"C:\\STATION\\senders-list.txt\": bad file name"},
    {"DriveNotInTheTable",
     [](Operator& s) { s.setValue(ConfigValue::senderList, "D:\\SENDERS.LST"); },
     {"device unavailable: opening the sender list D:\\SENDERS.LST: no such drive in DOSDRIVES"},
     "\"D:\\SENDERS.LST\": device unavailable: resolving the sender list D:\\SENDERS.LST: no "
     "such drive in DOSDRIVES (C=/"},
    {"FaxFolderOnADriveNotInTheTable",
     [](Operator& s) { s.setValue(ConfigValue::faxFolder, "E:\\FAX"); },
     {"path not found: changing to the folder E:\\FAX: no such drive in DOSDRIVES"},
     "no such drive in DOSDRIVES: add the drive to DOSDRIVES (E=HOSTDIR"},
    {"FaxFolderMissing",
     [](Operator& s) { s.setValue(ConfigValue::faxFolder, "C:\\NOWHERE"); },
     {"path not found: changing to the folder C:\\NOWHERE (", "/NOWHERE): No such file"},
     "path not found: changing to the folder C:\\NOWHERE"},
    {"ReadOnlyLog",
     [](Operator& s) {
         // The log has to exist before its mode can be changed.
         s.write("STATION/TOLVANE.LOG", "");
         s.chmod("STATION/TOLVANE.LOG", 0444);
     },
     {"path access: opening the activity log C:\\STATION\\TOLVANE.LOG (",
      "/STATION/TOLVANE.LOG): read-only file"},
     "the activity log C:\\STATION\\TOLVANE.LOG ("},
    {"InterpreterNotSet",
     [](Operator& s) { s.unset = {"COMSPEC"}; },
     {"illegal function call: running SEND.BAT through the command interpreter C:\\COMMAND.COM (",
      "/COMMAND.COM): No such file or directory; COMSPEC is not set\n"},
     "COMSPEC is not set and C:\\COMMAND.COM does not exist"},
    {"InterpreterMissing",
     [](Operator& s) { s.extraEnvironment = {"COMSPEC=C:\\MISSING.COM"}; },
     {"illegal function call: running SEND.BAT through the command interpreter C:\\MISSING.COM ("},
     "COMSPEC=C:\\MISSING.COM names nothing that can be started"},
    // These fail no run: faxes just never go out.
    {"RecordFolderMisspelt",
     [](Operator& s) { s.setValue(ConfigValue::faxRecord, "C:\\FAKS\\NEWFAX.DAT"); },
     {},
     "the fax record's folder C:\\FAKS ("},
    {"RecordNameMisspelt",
     [](Operator& s) { s.setValue(ConfigValue::faxRecord, "C:\\FAX\\NEWFAX.DTA"); },
     {},
     "looks like the fax program's record (fax FAX0001.FAX): correct value 3"},
    {"RecordCountsAsHidden",
     [](Operator& s) { s.chmod("FAX/NEWFAX.DAT", 0755); },
     {},
     "the fax record C:\\FAX\\NEWFAX.DAT ("},
    {"HoldTimeWithOneDigit",
     [](Operator& s) { s.setValue(ConfigValue::holdTime, "7:00:00"); },
     {},
     "value 9 (hold time) \"7:00:00\" is not HH:MM:SS"},
    {"SenderAfterTheFiveHundredth",
     [](Operator& s) {
         std::string list;
         // EOF becomes entry 502, behind SENDER 501, so the first 500 entries hold none. CR LF
         // endings keep the LF problem out of this case.
         for (int i = 1; i <= 501; ++i)
             list += "SENDER " + std::to_string(i) + "\r\n";
         s.senders(list + "EOF\r\n");
     },
     {},
     "no EOF among its first 500 entries, and the entries after the 500th are never read"},
    {"HoldModeNeitherYNorN",
     [](Operator& s) { s.setValue(ConfigValue::holdMode, "YES"); },
     {},
     "value 10 (hold mode) \"YES\" is neither Y nor N"},
    {"ReadOnlyQueuedFax",
     [](Operator& s) {
         // Written while the file can still be created normally; the mode comes after.
         s.write("FAX/A.REC", "queued\r\n");
         s.chmod("FAX/A.REC", 0444);
     },
     {},
     "the queued fax C:\\FAX\\A.REC ("},
    {"ReadOnlyFaxFolder",
     [](Operator& s) { s.chmod("FAX", 0555); },
     {},
     "the fax folder C:\\FAX ("},
    {"NoFaxProgram",
     [](Operator& s) { s.extraEnvironment = {"PATH=/usr/bin:/bin"}; },
     {},
     "no BGFAX (.COM, .EXE or .BAT) in the fax folder or on PATH"},
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of Mistake.
// Without it a failing test would show the parameter as raw bytes.
void PrintTo(const Mistake& mistake, std::ostream* out) {
    *out << mistake.name;
}

// The parameter is added in a class of its own because Operator also serves the plain TEST_F
// tests, which have none.
class Mistakes : public Operator, public ::testing::WithParamInterface<Mistake> {};

TEST_P(Mistakes, TheRunSaysWhyAndTheCheckNamesIt) {
    const Mistake& mistake = GetParam();
    // Comes before the mistake: some entries change the mode of the record or of the whole FAX
    // folder, which needs the record in place and the folder still writable.
    receive(faxName, unlisted);
    mistake.apply(*this);
    // A failed chmod ends only the helper, so without this stop the programs would run on a
    // station that lacks the mistake.
    ASSERT_FALSE(HasFatalFailure());

    // The check goes first, so it judges the station before a run has had a chance to change its
    // files.
    const RedirectedResult check = runCheck();
    EXPECT_EQ(check.exitCode, 1) << shown(check);
    EXPECT_NE(check.output.find("problem: "), std::string::npos) << shown(check);
    bool named = false;
    // Goes line by line, so the prefix and the expected text must share a line; the same words in
    // a warning do not count. For "a\nproblem: x" the start moves from 0 to 2, then to 12, the
    // size, and the loop ends.
    for (std::size_t at = 0; at < check.output.size();) {
        const std::size_t end = check.output.find('\n', at);
        // Without a final line feed end is npos, and substr cuts the overlong count down to what
        // is left.
        const std::string line = check.output.substr(at, end - at);
        named = named || (line.starts_with("problem: ") && line.find(mistake.problem) != line.npos);
        // The npos case is kept apart because npos + 1 wraps to 0, which would start the loop over
        // without end.
        at = end == std::string::npos ? check.output.size() : end + 1;
    }
    EXPECT_TRUE(named) << "no problem line with \"" << mistake.problem << "\"\n" << shown(check);
    // Problems belong to standard output; standard error stays empty even with exit code 1.
    EXPECT_EQ(check.errors, "") << shown(check);

    // Such an entry has no failing run to compare, so tolvane is not started for it.
    if (mistake.diagnostic.empty()) return;
    const RedirectedResult run = runStation();
    EXPECT_EQ(run.exitCode, 1) << shown(run);
    // The screen is as ever; the reason follows on standard error, one line.
    EXPECT_TRUE(run.output.ends_with(" \r\nEXITING WITH ERRORLEVEL 1\r\n")) << shown(run);
    EXPECT_TRUE(isDiagnosticLine(run.errors, mistake.diagnostic)) << shown(run);
}

// The lambda puts the entry's name in place of an index, giving
// Station/Mistakes.TheRunSaysWhyAndTheCheckNamesIt/NineValues.
INSTANTIATE_TEST_SUITE_P(Station, Mistakes, ::testing::ValuesIn(mistakes),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(Operator, ACorrectStationChecksCleanShowsEveryValueAndChangesNothing) {
    receive(faxName, unlisted);
    write("FAX/A.BAD", "failed before\r\n");
    // Taken once receive has made the record. The same call after the check throws if the file is
    // gone, so it tests presence as well as time.
    const auto before = fs::last_write_time(root / "FAX/NEWFAX.DAT");

    const RedirectedResult check = runCheck();

    EXPECT_EQ(check.exitCode, 0) << shown(check);
    EXPECT_EQ(check.output.find("problem: "), std::string::npos) << shown(check);
    // The line feeds at both ends require the verdict to be a line by itself.
    EXPECT_NE(check.output.find("\nno problems: a run would work\n"), std::string::npos)
        << shown(check);
    // Each value with its line and what it resolved to.
    EXPECT_NE(check.output.find("  line 4, value 4 (sender list): \"C:\\STATION\\SENDERS.LST\" = "
                                "C:\\STATION\\SENDERS.LST (" +
                                (root / "STATION/SENDERS.LST").string() +
                                "), 2 entries before EOF\n"),
              std::string::npos)
        << shown(check);
    EXPECT_NE(check.output.find("  line 10, value 10 (hold mode): \"N\""), std::string::npos)
        << shown(check);
    // A failed sending waiting is worth a word, not a failure.
    EXPECT_NE(check.output.find("warning: the sending of C:\\FAX\\A.BAD ("), std::string::npos)
        << shown(check);
    // Nothing was changed: the record is still there, nothing was written.
    EXPECT_EQ(fs::last_write_time(root / "FAX/NEWFAX.DAT"), before);
    // The log and SEND.BAT belong to a run, so either one here would mean the check had acted as a
    // run does.
    EXPECT_FALSE(exists("STATION/TOLVANE.LOG"));
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
}

// The example station of the documents is one that works: its files laid
// out as the README says (drive C the station's root) check clean.
TEST_F(Operator, TheExampleStationChecksClean) {
    // Without overwrite_existing, copy_file reports an error when the station already has a file
    // of that name.
    for (const char* name : {"TOLVANE.CFG", "SENDERS.LST"})
        fs::copy_file(fs::path(TOLVANE_SOURCE_DIR) / "doc/example/stand-ins" / name,
                      root / "STATION" / name, fs::copy_options::overwrite_existing);
    const RedirectedResult check = runCheck();
    EXPECT_EQ(check.exitCode, 0) << shown(check);
    EXPECT_EQ(check.output.find("problem: "), std::string::npos) << shown(check);
}

// Run as a fax user with no home folder (uucp on Debian), the check warns
// that the user's mail, cron's mail of a failed dispatch among it, is not
// delivered; a MAILTO in the environment is where it goes instead.
TEST_F(Operator, TheCheckWarnsWhenTheUsersMailGoesNowhere) {
    configure(StationConfig());
    extraEnvironment = {"HOME=" + (root / "no-home").string(), "LOGNAME=uucp"};
    unset = {"MAILTO"};
    const std::string warning =
        "\nwarning: mail to uucp is not delivered: uucp has no home folder (" +
        (root / "no-home").string() + " does not exist) and MAILTO is not set";
    const RedirectedResult lost = runCheck();
    EXPECT_EQ(lost.exitCode, 0) << shown(lost);
    EXPECT_NE(lost.output.find(warning), std::string::npos) << shown(lost);

    extraEnvironment.push_back("MAILTO=root");
    unset.clear();
    const RedirectedResult mailed = runCheck();
    EXPECT_EQ(mailed.exitCode, 0) << shown(mailed);
    EXPECT_EQ(mailed.output.find("warning: mail to"), std::string::npos) << shown(mailed);
}

// So is the HylaFAX station's, with its hook settings as the install puts
// them: laid out here, with this build's programs for /usr/local and a
// folder of the test's own for /etc/tolvane and the bridge's folder.
TEST_F(Operator, TheHylafaxExampleChecksCleanWithItsHookSettings) {
    const fs::path example = fs::path(TOLVANE_SOURCE_DIR) / "doc/example/hylafax";
    for (const char* name : {"TOLVANE.CFG", "SENDERS.LST"})
        fs::copy_file(example / name, root / "STATION" / name,
                      fs::copy_options::overwrite_existing);
    fs::create_directories(root / "bridge");
    write("bridge/bgfax", "#!/bin/sh\nexit 7\n"); // never run by the check
    chmod("bridge/bgfax", 0755);
    // Reads the example in binary, so its line endings survive, and writes the changed text under
    // root with the same name.
    const auto laidOut = [&](const char* name) {
        std::ifstream in(example / name, std::ios::binary);
        std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
        // The pairs are applied in turn to the same text, so a later one also sees what an earlier
        // one put in. /usr/local/lib/tolvane/hylafax/bgfax becomes bridge/bgfax under root. Each
        // search resumes behind the inserted text, so a replacement that contains its own pattern
        // cannot loop.
        for (const auto& [from, to] :
             {std::pair<std::string, std::string>{"/usr/local/lib/tolvane/hylafax",
                                                  (root / "bridge").string()},
              {"/usr/local/bin", fs::path(built("tolvane-command")).parent_path().string()},
              {"/etc/tolvane", root.string()},
              {"/srv/fax", root.string()}})
            for (std::size_t at = text.find(from); at != std::string::npos;
                 at = text.find(from, at + to.size()))
                text.replace(at, from.size(), to);
        write(name, text);
    };
    // Both files land directly in root, which is also what /etc/tolvane turns into, so a setting
    // that names a file there leads to the copy.
    laidOut("hylafax-rcvd.conf");
    laidOut("bgfax-hylafax.conf");
    Launch l = launch(built("tolvane-check"), {"-c", (root / "hylafax-rcvd.conf").string()}, "");
    // These values lead to no station, so a clean result has to come from the settings file and
    // not from the check's own environment.
    l.environment = {"DOSDRIVES=C=/nonexistent", "PATH=/usr/bin:/bin"};
    l.unset.push_back("COMSPEC");
    const RedirectedResult check = runRedirected(l, 30s);
    EXPECT_EQ(check.exitCode, 0) << shown(check);
    for (const std::string& line : {"\nBGFAX: " + (root / "bridge/bgfax").string() + "\n",
                                    std::string("\nno problems: a run would work\n")})
        EXPECT_NE(check.output.find(line), std::string::npos) << line << "\n" << shown(check);
}

// With the receive hook's settings, the check takes their environment and
// STATION, not its own, and names the BGFAX and the interpreter a script
// would get: the stand-in on a HylaFAX station and missing bridge settings
// are problems, the bridge along PATH is not.
TEST_F(Operator, WithTheHookSettingsTheCheckNamesBgfaxAndTheInterpreter) {
    fs::create_directories(root / "stand-ins");
    fs::create_symlink(built("bgfax"), root / "stand-ins/bgfax");
    fs::create_directories(root / "hylafax");
    write("hylafax/bgfax", "#!/bin/sh\nexit 7\n"); // never run by the check
    chmod("hylafax/bgfax", 0755);
    write("bgfax-hylafax.conf", "SERVER=ttyIAX0@localhost\n");
    // Each call overwrites the same file, so one path serves both runs. The chosen folder comes
    // first on PATH, and its bgfax is found before any in the system folders.
    const auto settings = [this](const std::string& folder, const std::string& bridgeFile) {
        write("hylafax-rcvd.conf",
              "STATION=" + (root / "STATION").string() + "\nDOSDRIVES=C=" + root.string() +
                  "\nCOMSPEC=" + built("tolvane-command") + "\nPATH=" + (root / folder).string() +
                  ":/usr/bin:/bin\nBGFAX_HYLAFAX=" + (root / bridgeFile).string() +
                  "\nLOG=/dev/null\n");
    };
    const auto runWith = [this](const std::vector<std::string>& arguments) {
        // The check's own environment would find no station and no interpreter.
        Launch l = launch(built("tolvane-check"), arguments, "");
        l.environment = {"DOSDRIVES=C=/nonexistent", "PATH=/usr/bin:/bin"};
        l.unset.push_back("COMSPEC");
        return runRedirected(l, 30s);
    };
    const std::string file = (root / "hylafax-rcvd.conf").string();
    // Shared by both runs, because the settings give the same COMSPEC each time; the ending says
    // where the interpreter came from.
    const std::string interpreter = "\ninterpreter: " + built("tolvane-command") + " (COMSPEC)\n";

    settings("stand-ins", "missing.conf");
    const RedirectedResult wrong = runWith({"-c", file});
    EXPECT_EQ(wrong.exitCode, 1) << shown(wrong);
    // Some texts end without a line feed because the message goes on. The line with the count
    // would also expose a third problem not listed here.
    for (const std::string& line :
         {"\nBGFAX: " + (root / "stand-ins/bgfax").string() + ", the stand-in (it sends nothing)\n",
          "\nproblem: BGFAX is the stand-in " + (root / "stand-ins/bgfax").string() +
              " on a HylaFAX station",
          "\nproblem: BGFAX_HYLAFAX=" + (root / "missing.conf").string() +
              " cannot be read (No such file or directory), so every forward fails with 7",
          interpreter, std::string("\n2 problems: a run would fail\n")})
        EXPECT_NE(wrong.output.find(line), std::string::npos) << line << "\n" << shown(wrong);

    settings("hylafax", "bgfax-hylafax.conf");
    // Uses the long form of the option, so the two runs between them cover both spellings.
    const RedirectedResult right = runWith({"--config=" + file});
    EXPECT_EQ(right.exitCode, 0) << shown(right);
    for (const std::string& line : {"\nBGFAX: " + (root / "hylafax/bgfax").string() + "\n",
                                    "\nBGFAX_HYLAFAX=" + (root / "bgfax-hylafax.conf").string() +
                                        ", SERVER=ttyIAX0@localhost\n",
                                    interpreter, std::string("\nno problems: a run would work\n")})
        EXPECT_NE(right.output.find(line), std::string::npos) << line << "\n" << shown(right);
    EXPECT_FALSE(exists("FAX/SEND.BAT"));
}

} // namespace
} // namespace tolvane::e2e
