#include "tests/dos/dosbox.h"

#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <stdexcept>

#include "tests/test_util.h"

extern char** environ;

namespace dos {

namespace {

namespace fs = std::filesystem;

// Quiet and headless: no window, no sound, nothing written to the home directory (a -conf file
// stands in for the user's settings), the fastest emulation the machine gives.
const char* const dosbox_conf =
    "[sdl]\noutput=surface\n"
    "[dosbox]\nmemsize=16\n"
    "[cpu]\ncore=normal\ncycles=max\n"
    "[mixer]\nnosound=true\n"
    "[speaker]\npcspeaker=false\n";

// A batch file's lines end in CR LF.
std::string batch(const std::vector<std::string>& lines) {
  std::string text;
  for (const std::string& line : lines) text += line + "\r\n";
  return text;
}

// C:\BIN\STATUS.BAT writes the exit status of the program that ran last into STATUS.TXT in the
// current directory: `if errorlevel N` holds for a status of N or more, so the chain asks from
// 255 downwards and the first that holds names the status.
std::string status_batch() {
  std::vector<std::string> lines = {"@echo off"};
  for (int n = 255; n >= 0; --n)
    lines.push_back("if errorlevel " + std::to_string(n) + " goto s" + std::to_string(n));
  for (int n = 255; n >= 0; --n) {
    lines.push_back(":s" + std::to_string(n));
    lines.push_back("echo " + std::to_string(n) + " >STATUS.TXT");
    lines.push_back("goto end");
  }
  lines.push_back(":end");
  return batch(lines);
}

void put16(std::string& image, std::size_t at, unsigned value) {
  image[at] = static_cast<char>(value & 0xff);
  image[at + 1] = static_cast<char>((value >> 8) & 0xff);
}

// An empty, formatted floppy disk of 160 KB (single-sided, 8 sectors a track, 40 tracks):
// boot sector with its parameter block, two FATs of one sector whose first three bytes hold
// the media byte 0xFE, a root directory of 64 entries, and 313 free clusters of one sector.
std::string floppy_160k() {
  std::string image(320 * 512, '\0');
  image.replace(0, 11, "\xeb\x3c\x90MSDOS5.0", 11);
  put16(image, 11, 512);  // bytes a sector
  image[13] = 1;          // sectors a cluster
  put16(image, 14, 1);    // reserved sectors: the boot sector
  image[16] = 2;          // FATs
  put16(image, 17, 64);   // root directory entries: 4 sectors of 32-byte entries
  put16(image, 19, 320);  // sectors in all
  image[21] = static_cast<char>(0xfe);
  put16(image, 22, 1);  // sectors a FAT
  put16(image, 24, 8);  // sectors a track
  put16(image, 26, 1);  // heads
  image[510] = 0x55;
  image[511] = static_cast<char>(0xaa);
  for (std::size_t fat : {512u, 1024u}) image.replace(fat, 3, "\xfe\xff\xff", 3);
  return image;
}

// The conventional memory, in KiB, that the program's MZ header asks DOS for when it loads:
// its image, the least extra memory it needs, and its program segment prefix of 256 bytes.
unsigned load_kib(const std::string& exe) {
  if (exe.size() < 32 || exe[0] != 'M' || exe[1] != 'Z')
    throw std::runtime_error("not an MZ executable");
  auto word = [&](std::size_t at) {
    return static_cast<unsigned>(static_cast<unsigned char>(exe[at])) |
           static_cast<unsigned>(static_cast<unsigned char>(exe[at + 1])) << 8;
  };
  const unsigned last_page = word(2), pages = word(4), header_paragraphs = word(8);
  const unsigned long file_bytes = pages * 512UL - (last_page == 0 ? 0 : 512UL - last_page);
  const unsigned long image = file_bytes - header_paragraphs * 16UL;
  const unsigned long bytes = image + word(10) * 16UL + 256;
  return static_cast<unsigned>((bytes + 1023) / 1024);
}

struct Process {
  pid_t pid = -1;
};

// Starts DOSBox with drive C: on `root`, running C:\RUN.BAT, under `timeout`, which kills it
// when it is not done in time; its own messages go to root/dosbox.txt.
Process start_dosbox(const std::string& root, unsigned timeout_seconds) {
  const std::string log = root + "/dosbox.txt";
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 0, "/dev/null", O_RDONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 1, log.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  posix_spawn_file_actions_adddup2(&actions, 1, 2);
  std::vector<std::string> args = {"timeout", "-k", "5", std::to_string(timeout_seconds), "dosbox",
                                   "-conf", root + "/dosbox.conf", "-c", "mount c " + root, "-c",
                                   "c:",
                                   // A batch file started without CALL never comes back to
                                   // the EXIT after it.
                                   "-c", "call RUN.BAT", "-c", "exit"};
  std::vector<std::string> env_strings = {"SDL_VIDEODRIVER=dummy", "SDL_AUDIODRIVER=dummy"};
  for (char** e = environ; *e != nullptr; ++e) {
    const std::string entry = *e;
    if (entry.rfind("SDL_VIDEODRIVER=", 0) != 0 && entry.rfind("SDL_AUDIODRIVER=", 0) != 0)
      env_strings.push_back(entry);
  }
  std::vector<char*> argv, envp;
  for (auto& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  for (auto& e : env_strings) envp.push_back(e.data());
  envp.push_back(nullptr);
  Process p;
  const int rc = posix_spawnp(&p.pid, "timeout", &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (rc != 0) throw std::runtime_error("cannot start timeout dosbox");
  return p;
}

// True when DOSBox ended by itself, false when `timeout` had to stop it (status 124, or 137
// when it did not stop at the first signal and was killed).
bool wait_dosbox(const Process& p) {
  int status = 0;
  while (::waitpid(p.pid, &status, 0) < 0) {
    if (errno != EINTR) throw std::runtime_error("waitpid failed");
  }
  return !(WIFEXITED(status) && (WEXITSTATUS(status) == 124 || WEXITSTATUS(status) == 137));
}

std::string make_root() {
  std::string pattern = (fs::temp_directory_path() / "mq-dos-XXXXXX").string();
  if (::mkdtemp(pattern.data()) == nullptr) throw std::runtime_error("mkdtemp failed");
  return pattern;
}

// A root with C:\BIN (the programs and STATUS.BAT) and the DOSBox settings.
std::string prepare_root(const std::string& program_dir) {
  const std::string root = make_root();
  fs::create_directory(root + "/BIN");
  for (const char* exe : {"MORLEX.EXE", "QUENTAR.EXE"}) {
    const std::string from = program_dir + "/" + exe;
    if (!fs::exists(from)) throw std::runtime_error(from + " is missing");
    fs::copy_file(from, root + "/BIN/" + exe);
  }
  // The tests' program that makes DOS calls fail, where the DOS build made it.
  if (fs::exists(program_dir + "/FAULT.EXE"))
    fs::copy_file(program_dir + "/FAULT.EXE", root + "/BIN/FAULT.EXE");
  test::write_file(root + "/BIN/STATUS.BAT", status_batch());
  test::write_file(root + "/dosbox.conf", dosbox_conf);
  return root;
}

// The free conventional memory, in KiB, in what MEM wrote.
unsigned mem_free_kib(const std::string& mem) {
  const auto at = mem.find("Kb free conventional memory");
  if (at == std::string::npos) throw std::runtime_error("MEM gave no free conventional memory");
  std::size_t start = at;
  while (start > 0 && (mem[start - 1] == ' ' || (mem[start - 1] >= '0' && mem[start - 1] <= '9')))
    --start;
  return static_cast<unsigned>(std::stoul(mem.substr(start, at - start)));
}

// The free conventional memory, in KiB, that a program started from a batch file finds in
// this DOSBox, as its MEM command reports it.
unsigned probe_free_kib(const std::string& program_dir, unsigned timeout_seconds) {
  const std::string root = prepare_root(program_dir);
  test::write_file(root + "/RUN.BAT", batch({"@echo off", "mem > MEM.TXT"}));
  wait_dosbox(start_dosbox(root, timeout_seconds));
  const std::string mem = test::read_file(root + "/MEM.TXT");
  std::error_code ignored;
  fs::remove_all(root, ignored);
  return mem_free_kib(mem);
}

}  // namespace

Session::Session(std::string program_dir) : program_dir_(std::move(program_dir)) {}

Session::~Session() {
  if (std::getenv("DOS_KEEP_SCRATCH") != nullptr) return;
  std::error_code ignored;
  for (const std::string& root : roots_) fs::remove_all(root, ignored);
}

std::vector<Outcome> Session::run_all(const std::vector<Run>& runs, unsigned processes,
                                      unsigned timeout_seconds) {
  if (processes == 0) processes = 1;
  if (processes > runs.size()) processes = static_cast<unsigned>(runs.size());

  unsigned free_kib = 0, program_kib = 0;
  for (const Run& run : runs) {
    if (run.free_kib_after_load == 0 && run.free_kib_at_start == 0) continue;
    free_kib = probe_free_kib(program_dir_, timeout_seconds);
    program_kib = load_kib(test::read_file(program_dir_ + "/MORLEX.EXE"));
    break;
  }

  std::vector<Outcome> outcomes(runs.size());
  std::vector<std::vector<std::string>> scripts(processes);
  std::vector<std::string> roots;
  for (unsigned p = 0; p < processes; ++p) {
    roots.push_back(prepare_root(program_dir_));
    roots_.push_back(roots.back());
    scripts[p] = {"@echo off", "set PATH=C:\\BIN;Z:\\"};
  }

  const std::string floppy = floppy_160k();
  for (std::size_t i = 0; i < runs.size(); ++i) {
    const Run& run = runs[i];
    const unsigned p = static_cast<unsigned>(i % processes);
    char name[32];
    std::snprintf(name, sizeof name, "R%03zu", i / processes);
    const std::string dir = roots[p] + "/" + name;
    fs::create_directory(dir);
    for (const auto& [file, bytes] : run.files) {
      fs::create_directories(fs::path(dir + "/" + file).parent_path());
      test::write_file(dir + "/" + file, bytes);
    }
    outcomes[i].dir = dir;

    auto& s = scripts[p];
    s.push_back(std::string("cd \\") + name);
    if (run.floppy) {
      test::write_file(dir + "/A.IMG", floppy);
      s.push_back("imgmount a " + dir + "/A.IMG -t floppy > NUL");
      for (const std::string& file : run.floppy_files)
        s.push_back("if exist " + file + " copy /b " + file + " A:\\" + file + " > NUL");
    }
    if (run.free_kib_after_load != 0) {
      const long take = static_cast<long>(free_kib) - static_cast<long>(program_kib) -
                        static_cast<long>(run.free_kib_after_load);
      if (take <= 0) throw std::runtime_error("too little memory for the run: " + run.command);
      s.push_back("loadfix -" + std::to_string(take) + " > NUL");
    }
    if (run.free_kib_at_start != 0) {
      if (run.free_kib_at_start >= free_kib)
        throw std::runtime_error("too little memory for the run: " + run.command);
      s.push_back("loadfix -" + std::to_string(free_kib - run.free_kib_at_start) + " > NUL");
      s.push_back("mem > MEM.TXT");
    }
    const std::string command = with_dir_name(run.command, name);
    for (const auto& [variable, value] : run.environment)
      s.push_back("set " + variable + "=" + value);
    s.push_back(command + " > SCREEN.TXT");
    s.push_back("call C:\\BIN\\STATUS.BAT");
    for (const auto& [variable, value] : run.environment) s.push_back("set " + variable + "=");
    if (run.free_kib_after_load != 0 || run.free_kib_at_start != 0) s.push_back("loadfix -f > NUL");
    if (run.floppy) {
      for (const std::string& file : run.floppy_files)
        s.push_back("if exist A:\\" + file + " copy /b A:\\" + file + " " + file + " > NUL");
      s.push_back("mount -u a > NUL");
    }
    s.push_back("cd \\");
  }

  std::vector<Process> started;
  for (unsigned p = 0; p < processes; ++p) {
    test::write_file(roots[p] + "/RUN.BAT", batch(scripts[p]));
    started.push_back(start_dosbox(roots[p], timeout_seconds));
  }
  std::vector<bool> ended;
  for (const Process& process : started) ended.push_back(wait_dosbox(process));

  for (std::size_t i = 0; i < outcomes.size(); ++i) {
    Outcome& outcome = outcomes[i];
    outcome.timed_out = !ended[i % processes];
    outcome.screen = file(outcome, "SCREEN.TXT");
    if (has_file(outcome, "STATUS.TXT")) outcome.status = std::stoi(file(outcome, "STATUS.TXT"));
  }
  return outcomes;
}

std::string with_dir_name(std::string text, std::string_view name) {
  for (std::size_t at; (at = text.find("{dir}")) != std::string::npos;) text.replace(at, 5, name);
  return text;
}

std::string Session::file(const Outcome& outcome, const std::string& name) {
  return has_file(outcome, name) ? test::read_file(outcome.dir + "/" + name) : std::string();
}

bool Session::has_file(const Outcome& outcome, const std::string& name) {
  return fs::exists(outcome.dir + "/" + name);
}

unsigned Session::free_kib_reported(const Outcome& outcome) {
  return mem_free_kib(file(outcome, "MEM.TXT"));
}

}  // namespace dos
