// The Windows programs as a Windows user starts them: Unicode command lines given straight to
// CreateProcessW, names that the ANSI code page cannot hold, paths longer than MAX_PATH, and
// files that another program keeps open. Run under Wine by tests/wine/run.sh, under the ANSI
// code page 1252 (LC_ALL=C) and under 932; the expected texts follow GetACP().
#include <gtest/gtest.h>
#include <windows.h>

#include <string>
#include <vector>

#include "morlex/texts.h"

namespace {

// The directory of morlex.exe and quentar.exe, relative to this test's own.
std::wstring program(const wchar_t* name) {
  wchar_t self[MAX_PATH];
  const DWORD n = GetModuleFileNameW(nullptr, self, MAX_PATH);
  std::wstring dir(self, n);
  dir.resize(dir.find_last_of(L'\\') + 1);
  return dir + TEST_PROGRAM_DIR L"\\" + name;
}

std::wstring wide(const std::string& utf8) {
  const int n =
      MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), nullptr, 0);
  std::wstring w(static_cast<std::size_t>(n), L'\0');
  MultiByteToWideChar(CP_UTF8, 0, utf8.data(), static_cast<int>(utf8.size()), w.data(), n);
  return w;
}

// The \\?\ form, so the test itself reaches every file whatever its length.
std::wstring any_length(const std::wstring& absolute) { return L"\\\\?\\" + absolute; }

void write_file(const std::wstring& path, const std::string& bytes) {
  const HANDLE h = CreateFileW(any_length(path).c_str(), GENERIC_WRITE, 0, nullptr, CREATE_ALWAYS,
                               FILE_ATTRIBUTE_NORMAL, nullptr);
  ASSERT_NE(h, INVALID_HANDLE_VALUE) << GetLastError();
  DWORD n = 0;
  WriteFile(h, bytes.data(), static_cast<DWORD>(bytes.size()), &n, nullptr);
  CloseHandle(h);
}

// The file's bytes; "(missing)" when there is no such file.
std::string read_file(const std::wstring& path) {
  const HANDLE h =
      CreateFileW(any_length(path).c_str(), GENERIC_READ, FILE_SHARE_READ | FILE_SHARE_WRITE,
                  nullptr, OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
  if (h == INVALID_HANDLE_VALUE) return "(missing)";
  std::string bytes;
  char buffer[4096];
  DWORD n = 0;
  while (ReadFile(h, buffer, sizeof buffer, &n, nullptr) && n != 0) bytes.append(buffer, n);
  CloseHandle(h);
  return bytes;
}

// A fresh directory under the temporary directory, its files removed at the end.
class TempDir {
 public:
  TempDir() {
    static int count = 0;
    wchar_t temp[MAX_PATH + 1];
    GetTempPathW(MAX_PATH + 1, temp);
    path_ = std::wstring(temp) + L"mq-programs-" + std::to_wstring(GetCurrentProcessId()) + L"-" +
            std::to_wstring(++count);
    CreateDirectoryW(path_.c_str(), nullptr);
  }
  ~TempDir() { remove_all(path_); }
  const std::wstring& path() const { return path_; }
  std::wstring file(const std::wstring& name) const { return path_ + L"\\" + name; }

 private:
  static void remove_all(const std::wstring& dir) {
    WIN32_FIND_DATAW entry;
    const HANDLE find = FindFirstFileW(any_length(dir + L"\\*").c_str(), &entry);
    if (find != INVALID_HANDLE_VALUE) {
      do {
        const std::wstring name = entry.cFileName;
        if (name == L"." || name == L"..") continue;
        if (entry.dwFileAttributes & FILE_ATTRIBUTE_DIRECTORY) {
          remove_all(dir + L"\\" + name);
        } else {
          DeleteFileW(any_length(dir + L"\\" + name).c_str());
        }
      } while (FindNextFileW(find, &entry));
      FindClose(find);
    }
    RemoveDirectoryW(any_length(dir).c_str());
  }
  std::wstring path_;
};

struct Ran {
  std::string out;
  std::string err;
  DWORD status = 0;
};

// Starts `name` in `dir` with `args`, each in quotes, standard output and standard error in
// files of their own. `meanwhile` runs once the program has started.
template <typename Meanwhile>
Ran run(const wchar_t* name, const std::vector<std::wstring>& args, const TempDir& dir,
        Meanwhile meanwhile) {
  std::wstring command = L"\"" + program(name) + L"\"";
  for (const std::wstring& arg : args) command += L" \"" + arg + L"\"";
  SECURITY_ATTRIBUTES inherit{sizeof inherit, nullptr, TRUE};
  const std::wstring out_path = dir.file(L"stdout.txt");
  const std::wstring err_path = dir.file(L"stderr.txt");
  const HANDLE out = CreateFileW(out_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  const HANDLE err = CreateFileW(err_path.c_str(), GENERIC_WRITE, FILE_SHARE_READ, &inherit,
                                 CREATE_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr);
  STARTUPINFOW startup{};
  startup.cb = sizeof startup;
  startup.dwFlags = STARTF_USESTDHANDLES;
  startup.hStdInput = INVALID_HANDLE_VALUE;
  startup.hStdOutput = out;
  startup.hStdError = err;
  PROCESS_INFORMATION process{};
  Ran result;
  const BOOL started = CreateProcessW(nullptr, command.data(), nullptr, nullptr, TRUE, 0, nullptr,
                                      dir.path().c_str(), &startup, &process);
  CloseHandle(out);
  CloseHandle(err);
  EXPECT_TRUE(started) << GetLastError();
  if (!started) return result;
  meanwhile();
  WaitForSingleObject(process.hProcess, INFINITE);
  GetExitCodeProcess(process.hProcess, &result.status);
  CloseHandle(process.hThread);
  CloseHandle(process.hProcess);
  result.out = read_file(out_path);
  result.err = read_file(err_path);
  return result;
}

Ran run(const wchar_t* name, const std::vector<std::wstring>& args, const TempDir& dir) {
  return run(name, args, dir, [] {});
}

bool shift_jis() { return GetACP() == 932; }

// A console text of morlex in the bytes the stream takes.
std::string text(const common::JapaneseText& japanese) {
  return std::string(shift_jis() ? japanese.cp932 : japanese.utf8);
}

// The console texts of a stream that is no console: CR LF line ends; Japanese in Shift-JIS
// where the ANSI code page is 932, else in UTF-8.
std::string lines(const std::string& text) {
  std::string s;
  for (const char c : text) {
    if (c == '\n') s += '\r';
    s += c;
  }
  return s;
}

const std::string screen =
    std::string(21, ' ') + "ZEMRA to PC-VAN  ver.1.80 by Talvenor" + std::string(22, ' ') + "\n";

// What morlex shows for a run that converted nothing of the capture log `shown`, the path in
// the bytes the stream takes.
std::string converted_nothing(const std::string& shown) {
  return lines(screen + "    " + shown + text(morlex::texts::converting) + "Ok\n\n    0" +
               text(morlex::texts::converted) + "\n");
}

// 記録 in UTF-8 and in Shift-JIS, and 😀 (U+1F600), which code page 932 has not.
const std::string kiroku_utf8 = "記録";
const std::string kiroku_sjis = "\x8b\x4c\x98\x5e";
const std::string smiley = "\xf0\x9f\x98\x80";

// A Japanese name and one that no ANSI code page holds, in both places: each file is found
// under its own name, and the echoed path is in the texts' encoding, "?" standing for a
// character that Shift-JIS has not.
TEST(WindowsPrograms, MorlexOpensNamesOutsideTheAnsiCodePage) {
  struct Case {
    std::string in;
    std::string shown_utf8;
    std::string shown_sjis;
  };
  const Case cases[] = {
      {kiroku_utf8 + ".LOG", kiroku_utf8 + ".LOG", kiroku_sjis + ".LOG"},
      {kiroku_utf8 + smiley + ".LOG", kiroku_utf8 + smiley + ".LOG", kiroku_sjis + "?.LOG"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.in);
    TempDir dir;
    const std::wstring in = wide(c.in);
    const std::wstring out = wide("ログ" + smiley + ".LOG");
    write_file(dir.file(in), "");
    write_file(dir.file(out), "earlier\r\n");
    const Ran r = run(L"morlex.exe", {in, out}, dir);
    EXPECT_EQ(r.status, 0u);
    EXPECT_EQ(r.out, converted_nothing(shift_jis() ? c.shown_sjis : c.shown_utf8));
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(read_file(dir.file(out)), "earlier\r\n");
  }
}

// QUENTAR.CFG holds Shift-JIS names. A Japanese reply file's name is compared in Shift-JIS; a
// name with a character that Shift-JIS has not fits no entry, also where a stand-in for it
// would (A for Ä, "?" for 😀).
TEST(WindowsPrograms, QuentarLooksUpJapaneseReplyNamesInShiftJis) {
  // 掲示板 and 雑談 in Shift-JIS.
  const std::string keijiban = "\x8c\x66\x8e\xa6\x94\xc2";
  const std::string zatsudan = "\x8e\x47\x92\x6b";
  struct Case {
    std::string reply;
    std::string script;  // empty: not defined
  };
  const Case cases[] = {
      {"掲示板01.TXT", "ew07;hello;y\r\nbody\r\n//\r\ns\r\n"},
      {"雑談.TXT", "ew08;hello;y\r\nbody\r\n//\r\ns\r\n"},
      {"\xc3\x84RGER.TXT", ""},  // ÄRGER; the table has ARGER
      {"雑談" + smiley + ".TXT", ""},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.reply);
    TempDir dir;
    // 雑談?? is what 雑談😀 would be with "?" for 😀.
    write_file(dir.file(L"QUENTAR.CFG"), keijiban + "\t07\r\n" + zatsudan + "??\t11\r\n" +
                                             zatsudan + "?\t08\r\nARGER\t09\r\n");
    write_file(dir.file(wide(c.reply)), "hello\r\nbody\r\n");
    const Ran r = run(L"quentar.exe", {wide(c.reply), L"SCRIPT.TXT"}, dir);
    if (c.script.empty()) {
      EXPECT_EQ(r.status, 1u);
      EXPECT_EQ(r.out, "");
      EXPECT_EQ(r.err, lines("    Not defined in QUENTAR.CFG.\n"));
      // A refused run makes no script file.
      EXPECT_EQ(read_file(dir.file(L"SCRIPT.TXT")), "(missing)");
    } else {
      EXPECT_EQ(r.status, 0u);
      EXPECT_EQ(r.out, lines("\n <<< Zarnotek QUENTAR ver.0.10 by Talvenor >>>\n"
                             "\n\tNow Converting...Ok!!\n"));
      EXPECT_EQ(read_file(dir.file(L"SCRIPT.TXT")), c.script);
    }
  }
}

// Absolute paths of more than MAX_PATH (260) characters, as typed, without the \\?\ form.
TEST(WindowsPrograms, AbsolutePathsLongerThanMaxPathWork) {
  TempDir dir;
  std::wstring deep = dir.path();
  while (deep.size() < 300) {
    deep += L"\\" + std::wstring(60, L'd');
    ASSERT_TRUE(CreateDirectoryW(any_length(deep).c_str(), nullptr));
  }
  const std::wstring in = deep + L"\\CAPTURE.LOG";
  const std::wstring out = deep + L"\\PCVAN.LOG";
  write_file(in, "");
  Ran r = run(L"morlex.exe", {in, out}, dir);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(out), "");

  const std::wstring reply = deep + L"\\POST1.TXT";
  write_file(dir.file(L"QUENTAR.CFG"), "POST\t02\r\n");
  write_file(reply, "hello\r\nbody\r\n");
  r = run(L"quentar.exe", {reply, out}, dir);
  EXPECT_EQ(r.status, 0u);
  EXPECT_EQ(r.err, "");
  EXPECT_EQ(read_file(out), "ew02;hello;y\r\nbody\r\n//\r\ns\r\n");
}

// A file that another program holds open without sharing it (as this test does): after a short
// wait the run says so, with the message of a file that cannot be opened, and the file keeps
// what it held. Let go of during the wait, the file is used.
TEST(WindowsPrograms, AFileHeldWithoutSharingIsWaitedForThenNamed) {
  enum class Held { capture_log, pcvan_log, reply_file, script_file };
  for (const Held held :
       {Held::capture_log, Held::pcvan_log, Held::reply_file, Held::script_file}) {
    SCOPED_TRACE(static_cast<int>(held));
    for (const bool let_go : {false, true}) {
      SCOPED_TRACE(let_go ? "let go of" : "held");
      TempDir dir;
      write_file(dir.file(L"QUENTAR.CFG"), "POST\t02\r\n");
      write_file(dir.file(L"POST1.TXT"), "hello\r\nbody\r\n");
      write_file(dir.file(L"CAPTURE.LOG"), "");
      write_file(dir.file(L"OUT.TXT"), "earlier\r\n");
      const bool morlex = held == Held::capture_log || held == Held::pcvan_log;
      const std::string name = held == Held::capture_log  ? "CAPTURE.LOG"
                               : held == Held::reply_file ? "POST1.TXT"
                                                          : "OUT.TXT";
      HANDLE h = CreateFileW(dir.file(wide(name)).c_str(), GENERIC_READ | GENERIC_WRITE, 0, nullptr,
                             OPEN_EXISTING, FILE_ATTRIBUTE_NORMAL, nullptr);
      ASSERT_NE(h, INVALID_HANDLE_VALUE);
      const Ran r = run(morlex ? L"morlex.exe" : L"quentar.exe",
                        {morlex ? L"CAPTURE.LOG" : L"POST1.TXT", L"OUT.TXT"}, dir, [&] {
                          if (!let_go) return;
                          Sleep(500);
                          CloseHandle(h);
                          h = INVALID_HANDLE_VALUE;
                        });
      if (h != INVALID_HANDLE_VALUE) CloseHandle(h);
      const std::string script = "ew02;hello;y\r\nbody\r\n//\r\ns\r\n";
      if (let_go) {
        EXPECT_EQ(r.status, 0u);
        EXPECT_EQ(r.err, "");
        EXPECT_EQ(read_file(dir.file(L"OUT.TXT")), "earlier\r\n" + (morlex ? "" : script));
      } else {
        EXPECT_EQ(r.status, 1u);
        EXPECT_EQ(r.out, morlex ? lines(screen) : "");
        // The message of a file that cannot be opened, then the file and the reason.
        const std::string program = morlex ? "morlex" : "quentar";
        EXPECT_EQ(r.err, lines("    Cannot open file !\n" + program + ": " + name +
                               ": The file is in use by another program.\n"));
        EXPECT_EQ(read_file(dir.file(L"OUT.TXT")), "earlier\r\n");
      }
    }
  }
}

}  // namespace
