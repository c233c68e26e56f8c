// velicora: the simulator without a browser.
//   velicora api [--example]   the api as JSON lines on stdin/stdout
//   velicora api --describe    every operation's arguments, answer and effect, as JSON
//   velicora check FILE...     what each project or cabling file is
//   velicora grade GOALS STUDENT...  a class's files against a teacher's goals
//   velicora pcap PROJECT OUT --run SECONDS
//                              runs a project headless and writes its capture
#include <poll.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iostream>
#include <map>
#include <string>
#include <vector>

#include <fstream>
#include <sstream>
#include <vector>
#include <algorithm>

#include "api/api.hpp"
#include "base/jsontext.hpp"
#include "base/utf16.hpp"

namespace {

// Goes to stderr, so stdout carries only results, and returns 2 so that a caller can write "return
// usage()" and end with that status. Status 1 is left for check and pcap, where the command was
// understood but a file failed.
int usage() {
  std::fputs(
      "uso: velicora api [--example | --describe]\n"
      "     velicora check FILE...\n"
      "     velicora grade [--csv] [-j N] [--settle S] OBIETTIVI.velicora STUDENTE.velicora...\n"
      "     velicora pcap PROGETTO.velicora USCITA.pcap --run SECONDI\n"
      "  api        legge una richiesta JSON per riga da stdin e risponde una riga JSON su stdout\n"
      "  --example  parte dalla rete di esempio invece che dal tavolo vuoto\n"
      "  --describe scrive gli argomenti, la risposta e l'effetto di ogni operazione, in JSON\n"
      "  check      dice per ogni file se è un progetto o un cablaggio, se si può aprire, se è\n"
      "             stato modificato fuori da Velicora, se è di una versione più recente o precedente\n"
      "  grade      prende gli obiettivi dal file dell'insegnante, apre ogni file degli studenti,\n"
      "             lo fa funzionare per S secondi simulati (30, al massimo 120) e dice quali obiettivi\n"
      "             raggiunge; --csv scrive la stessa tabella in CSV, -j N valuta N file alla volta\n"
      "  pcap       apre il progetto, lo fa girare per SECONDI di tempo simulato e scrive tutto\n"
      "             il traffico catturato in un file pcap da aprire con un analizzatore di rete\n",
      stderr);
  return 2;
}

int runApi(bool example) {
  // The answer to this call is dropped, so the first line on stdout still belongs to the first
  // request on stdin.
  if (example) velicora::api::call({{"op", "example"}});
  // From here on cout keeps its own buffer apart from stdio, so output in this loop must not be
  // mixed with printf or puts.
  std::ios::sync_with_stdio(false);
  std::string line;
  while (std::getline(std::cin, line)) {
    // getline removes only the newline, so input with CRLF endings would leave a carriage return
    // at the end of the JSON.
    if (!line.empty() && line.back() == '\r') line.pop_back();
    // A blank line gets no answer at all. A client that pairs answers with requests by counting
    // must not count it.
    if (line.find_first_not_of(" \t") == std::string::npos) continue;
    // Flushed line by line because a program driving this through a pipe waits for each answer
    // before sending more; a buffered answer would leave both sides waiting.
    std::cout << velicora::api::callLine(line) << '\n' << std::flush;
  }
  return 0;
}

// Exit status 0 when every file opens and is known to be unaltered; 1 when
// any is altered, without an integrity value, refused or unreadable.
int runCheck(int argc, char** argv) {
  if (argc < 3) return usage();
  // Once set to 1 it stays there, while the loop still goes on to the remaining files.
  int status = 0;
  for (int i = 2; i < argc; ++i) {
    std::string path = argv[i];
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    if (in) text << in.rdbuf();
    // For an empty file the insertion sets the fail bit on text, not on in, so the file goes on to
    // the api as empty text instead of being reported as unreadable.
    if (!in) {
      std::cout << path << ": non si riesce a leggere il file\n";
      status = 1;
      continue;
    }
    auto slash = path.find_last_of("/\\");
    auto name = slash == std::string::npos ? path : path.substr(slash + 1);
    auto ans = velicora::api::call({{"op", "check"}, {"text", text.str()}, {"name", name}});
    // Prints the verdict when the answer has one and otherwise its error. A missing "fine" counts
    // as false below, so a refusal also turns the exit status to 1.
    std::cout << path << ": " << ans.value("text", ans.value("error", "")) << "\n";
    if (!ans.value("fine", false)) status = 1;
  }
  return status;
}

// Reads in binary so the bytes reach the api unchanged. When the file does not open, out keeps its
// old content, so use it only after true.
bool readFile(const std::string& path, std::string& out) {
  std::ifstream in(path, std::ios::binary);
  if (!in) return false;
  std::ostringstream text;
  text << in.rdbuf();
  out = text.str();
  return bool(in) || in.eof();
}

// Cuts at the last slash of either kind: "classe/3B\rossi.velicora" gives "rossi.velicora". A path
// with no slash comes back whole.
std::string baseName(const std::string& path) {
  auto slash = path.find_last_of("/\\");
  return slash == std::string::npos ? path : path.substr(slash + 1);
}

using velicora::api::Json;

// One student's file judged: the grade answer, or a refusal of the file.
Json gradeOne(const std::string& path, const Json& goals, double settle) {
  std::string text;
  // Both refusals here carry "error" and no "results". That shape is what makes rowOf write dashes
  // and runGrade list the file under its table.
  if (!readFile(path, text)) return Json{{"file", "illeggibile"}, {"error", "non si riesce a leggere il file"}};
  // settle is in milliseconds here; runGrade has already multiplied the seconds from the command
  // line by 1000.
  auto ans = velicora::api::call(
      {{"op", "grade"}, {"text", text}, {"name", baseName(path)}, {"goals", goals}, {"settle", settle}});
  if (!ans.value("ok", false)) return Json{{"file", "illeggibile"}, {"error", ans.value("error", "")}};
  return ans;
}

// Grades the files in `jobs` worker processes (one world each); answers in
// file order.
std::vector<Json> gradeAll(const std::vector<std::string>& files, const Json& goals, double settle, int jobs) {
  // Entries start as null, and null means "no answer yet": the last loop uses it to find the files
  // a worker never reported.
  std::vector<Json> out(files.size());
  if (jobs <= 1 || files.size() <= 1) {
    for (size_t i = 0; i < files.size(); ++i) out[i] = gradeOne(files[i], goals, settle);
    return out;
  }
  // With 3 files and -j 8 only 3 workers start, so each has at least one file.
  jobs = std::min<int>(jobs, int(files.size()));
  // Empties the output buffer before fork, so no child begins with a copy of pending text.
  std::cout.flush();
  std::vector<pollfd> fds;
  std::vector<std::string> got(static_cast<size_t>(jobs));
  std::vector<pid_t> kids;
  for (int k = 0; k < jobs; ++k) {
    int p[2];
    if (pipe(p) != 0) return out;
    pid_t pid = fork();
    if (pid == 0) {
      close(p[0]);
      std::string lines;
      // Worker k takes every jobs-th file from k: with 5 files and 2 workers, worker 0 grades 0,
      // 2, 4 and worker 1 grades 1, 3. Each line starts with the file's index, which lets the
      // parent restore file order. Nothing is sent until the whole share is graded, so a worker
      // that dies while grading loses all its answers.
      for (size_t i = size_t(k); i < files.size(); i += size_t(jobs))
        lines += std::to_string(i) + "\t" + velicora::base::writeCompact(gradeOne(files[i], goals, settle)) + "\n";
      // write may accept only part of the data when the pipe is full, so the loop resumes from the
      // first unsent byte.
      for (size_t at = 0; at < lines.size();) {
        ssize_t n = write(p[1], lines.data() + at, lines.size() - at);
        if (n <= 0) break;
        at += size_t(n);
      }
      close(p[1]);
      // _exit ends the child without running the exit handlers or flushing the stdio buffers it
      // inherited from the parent.
      _exit(0);
    }
    // The parent must drop its copy of the write end, or read would never report end of file and
    // the loop below would not finish.
    close(p[1]);
    kids.push_back(pid);
    // Pushed once per round, so fds[k] and got[k] belong to the same worker.
    fds.push_back(pollfd{p[0], POLLIN, 0});
  }
  size_t open = fds.size();
  char buf[65536];
  while (open > 0) {
    if (poll(fds.data(), fds.size(), -1) < 0) break;
    for (size_t k = 0; k < fds.size(); ++k) {
      // POLLHUP has to be accepted too: once a worker has closed its end and the data is drained,
      // it can be the only flag set, and the read that follows returns 0.
      if (fds[k].fd < 0 || !(fds[k].revents & (POLLIN | POLLHUP))) continue;
      ssize_t n = read(fds[k].fd, buf, sizeof buf);
      if (n > 0) {
        got[k].append(buf, size_t(n));
        continue;
      }
      close(fds[k].fd);
      // poll ignores negative descriptors, so a finished worker keeps its slot and the indexes of
      // the others do not shift.
      fds[k].fd = -1;
      --open;
    }
  }
  // Waiting comes after the pipes are drained. A child blocked on a full pipe could not exit, and
  // waiting for it first would hang.
  for (pid_t pid : kids) waitpid(pid, nullptr, 0);
  for (auto& text : got) {
    std::istringstream lines(text);
    std::string line;
    while (std::getline(lines, line)) {
      // Splits at the first tab, the one written after the index. A line cut short has no tab or
      // fails to parse, and its file keeps the null entry.
      auto tab = line.find('\t');
      if (tab == std::string::npos) continue;
      size_t i = std::stoul(line.substr(0, tab));
      auto parsed = velicora::base::readJson(line.substr(tab + 1));
      if (i < out.size() && parsed.ok()) out[i] = parsed.value;
    }
  }
  // A worker that died leaves its files without an answer.
  for (auto& a : out)
    if (a.is_null()) a = Json{{"file", "illeggibile"}, {"error", "la valutazione si è interrotta"}};
  return out;
}

// Any other value, or none, becomes "illeggibile", which covers the refusals built by gradeOne.
std::string fileState(const Json& a) {
  auto f = a.value("file", "");
  if (f == "integro") return "integro";
  if (f == "modificato") return "modificato fuori da Velicora";
  if (f == "senza impronta") return "senza impronta";
  return "illeggibile";
}

// The cells of one row: file, state, one per goal, goals met.
std::vector<std::string> rowOf(const std::string& path, const Json& a, size_t n) {
  // The row has n + 3 cells whatever the answer holds, matching the head built in runGrade; the
  // width computation relies on that.
  std::vector<std::string> row{baseName(path), fileState(a)};
  const Json* res = a.contains("results") ? &a["results"] : nullptr;
  for (size_t i = 0; i < n; ++i) {
    // A dash means not judged, as opposed to "no", which means judged and not met.
    if (!res || i >= res->size()) row.push_back("-");
    else row.push_back((*res)[i].value("met", false) ? "sì" : "no");
  }
  row.push_back(res ? std::to_string(a.value("met", 0)) + "/" + std::to_string(n) : "-");
  return row;
}

// Cells are separated by semicolons, so a comma needs no quoting. Inner quotes are doubled: a;"b"
// becomes "a;""b""".
std::string csvCell(const std::string& s) {
  if (s.find_first_of(";\"\r\n") == std::string::npos) return s;
  std::string q = "\"";
  for (char c : s) q += c == '"' ? std::string("\"\"") : std::string(1, c);
  return q + "\"";
}

// Measures in UTF-16 units, as the column widths in runGrade do. "sì" counts as 2 although it
// takes 3 bytes, so accented cells stay aligned.
std::string pad(const std::string& s, size_t w) {
  return velicora::base::u16padEnd(s, w);
}

int runGrade(int argc, char** argv) {
  bool csv = false;
  int jobs = 1;
  double settle = 30;
  std::vector<std::string> files;
  for (int i = 2; i < argc; ++i) {
    std::string a = argv[i];
    if (a == "--csv") csv = true;
    else if ((a == "-j" || a == "--settle") && i + 1 < argc) {
      char* end = nullptr;
      double v = std::strtod(argv[++i], &end);
      // Trailing text such as "30s" leaves *end non-zero and is refused. The limits are 1 to 64
      // for -j and 0 to 120 seconds for --settle; a fractional -j is cut down, so 2.5 gives 2.
      if (!end || *end || v < (a == "-j" ? 1 : 0) || v > (a == "-j" ? 64 : 120)) return usage();
      if (a == "-j") jobs = int(v);
      else settle = v;
    } else if (a.rfind("-j", 0) == 0 && a.size() > 2) {
      // The attached form, as in -j4. atoi gives 0 when no number follows, which the range check
      // refuses.
      jobs = std::atoi(a.c_str() + 2);
      if (jobs < 1 || jobs > 64) return usage();
    } else if (!a.empty() && a[0] == '-') return usage();
    else files.push_back(a);
  }
  // The first file is the teacher's, so at least one student's file must follow.
  if (files.size() < 2) return usage();
  std::string teacher;
  // Trouble with the teacher's file ends the run with 2, since nothing can be graded without
  // goals. An unreadable student's file only costs its own row.
  if (!readFile(files[0], teacher)) {
    std::cerr << files[0] << ": non si riesce a leggere il file\n";
    return 2;
  }
  auto r = velicora::api::call({{"op", "read"}, {"text", teacher}, {"name", baseName(files[0])}});
  if (r.contains("err")) {
    std::cerr << r["err"].get<std::string>() << "\n";
    return 2;
  }
  // A missing body or goals list becomes an empty array, so it ends in the same message as a file
  // with no goals.
  Json goals = r.contains("body") && r["body"].contains("goals") ? r["body"]["goals"] : Json::array();
  if (!goals.is_array() || goals.empty()) {
    std::cerr << baseName(files[0]) << ": il file non contiene obiettivi\n";
    return 2;
  }
  std::vector<std::string> names;
  for (auto& g : goals) {
    auto k = velicora::api::call({{"op", "goalText"}, {"goal", g}});
    names.push_back(k.value("text", ""));
  }
  // With the teacher's file removed, files[i] lines up with answers[i].
  files.erase(files.begin());
  auto answers = gradeAll(files, goals, settle * 1000, jobs);

  std::vector<std::vector<std::string>> rows;
  std::vector<std::string> head{"File", "Stato del file"};
  // The CSV carries each goal's text in its head; the plain table uses numbers, which the list
  // printed below it explains.
  for (size_t i = 0; i < goals.size(); ++i) head.push_back(csv ? names[i] : std::to_string(i + 1));
  head.push_back("Raggiunti");
  rows.push_back(head);
  for (size_t i = 0; i < files.size(); ++i) rows.push_back(rowOf(files[i], answers[i], goals.size()));

  if (csv) {
    // The UTF-8 byte order mark lets spreadsheet programs recognise the encoding and show accented
    // letters correctly.
    std::string out = "\xEF\xBB\xBF";
    for (auto& row : rows) {
      for (size_t c = 0; c < row.size(); ++c) out += (c ? ";" : "") + csvCell(row[c]);
      out += "\r\n";
    }
    std::cout << out;
    return 0;
  }
  std::vector<size_t> w(head.size(), 0);
  for (auto& row : rows)
    for (size_t c = 0; c < row.size(); ++c) w[c] = std::max(w[c], velicora::base::u16len(row[c]));
  for (auto& row : rows) {
    std::string line;
    // The last cell is not padded, so lines have no trailing spaces.
    for (size_t c = 0; c < row.size(); ++c) line += (c ? "  " : "") + (c + 1 < row.size() ? pad(row[c], w[c]) : row[c]);
    std::cout << line << "\n";
  }
  std::cout << "\nObiettivi:\n";
  for (size_t i = 0; i < names.size(); ++i) std::cout << "  " << i + 1 << ". " << names[i] << "\n";
  bool notes = false;
  for (size_t i = 0; i < files.size(); ++i) {
    if (!answers[i].contains("error")) continue;
    // Printed just before the first refused file, and not at all when there is none.
    if (!notes) std::cout << "\nFile che non si possono valutare:\n";
    notes = true;
    std::cout << "  " << baseName(files[i]) << ": " << answers[i]["error"].get<std::string>() << "\n";
  }
  // Unmet goals and refused files do not change the status: 0 means only that the grading ran.
  return 0;
}

// Characters outside the alphabet, including "=" and line breaks, are skipped. "TQ==" gives 19 and
// 16, twelve bits in all: the top eight are 77, "M", and the remaining four are dropped.
std::vector<unsigned char> unbase64(const std::string& s) {
  auto val = [](char c) -> int {
    if (c >= 'A' && c <= 'Z') return c - 'A';
    if (c >= 'a' && c <= 'z') return c - 'a' + 26;
    if (c >= '0' && c <= '9') return c - '0' + 52;
    if (c == '+') return 62;
    if (c == '/') return 63;
    return -1;
  };
  std::vector<unsigned char> out;
  uint32_t acc = 0;
  int bits = 0;
  for (char c : s) {
    int v = val(c);
    if (v < 0) continue;
    // Old bits shift out of the top harmlessly, because at most 12 of the low bits are still in
    // use.
    acc = (acc << 6) | uint32_t(v);
    bits += 6;
    if (bits >= 8) {
      bits -= 8;
      out.push_back((unsigned char)((acc >> bits) & 0xff));
    }
  }
  return out;
}

// Exit status 0 when the file is written, 1 when the project does not open
// or the output cannot be written.
int runPcap(int argc, char** argv) {
  if (argc != 6 || std::strcmp(argv[4], "--run") != 0) return usage();
  char* end = nullptr;
  double secs = std::strtod(argv[5], &end);
  // Written as !(secs >= 0) so that NaN, which strtod accepts, is refused along with negative
  // numbers.
  if (!end || *end || !(secs >= 0) || secs > 86400) return usage();
  std::string path = argv[2], text;
  if (!readFile(path, text)) {
    std::cerr << path << ": non si riesce a leggere il file\n";
    return 1;
  }
  auto slash = path.find_last_of("/\\");
  auto name = slash == std::string::npos ? path : path.substr(slash + 1);
  auto opened = velicora::api::call({{"op", "open"}, {"text", text}, {"name", name}, {"accept", true}});
  if (!opened.value("ok", false) || !opened.value("opened", false)) {
    std::cerr << path << ": " << opened.value("error", "il progetto non si apre") << "\n";
    return 1;
  }
  // Display frames of 100 ms, as the page advances the clock.
  for (double ms = 0; ms < secs * 1000; ms += 100)
    velicora::api::call({{"op", "advance"}, {"ms", std::min(100.0, secs * 1000 - ms)}});
  double now = double(std::chrono::duration_cast<std::chrono::milliseconds>(
                          std::chrono::system_clock::now().time_since_epoch())
                          .count());
  // The capture comes back as base64 in "data", and now passes the wall clock in milliseconds
  // since the epoch.
  auto ans = velicora::api::call({{"op", "pcap"}, {"now", now}});
  auto bytes = unbase64(ans.value("data", ""));
  std::ofstream out(argv[3], std::ios::binary);
  out.write(reinterpret_cast<const char*>(bytes.data()), std::streamsize(bytes.size()));
  if (!out) {
    std::cerr << argv[3] << ": non si riesce a scrivere il file\n";
    return 1;
  }
  std::cout << ans.value("message", "") << "\n";
  return 0;
}

}  // namespace

int main(int argc, char** argv) {
  if (argc < 2) return usage();
  if (std::strcmp(argv[1], "api") == 0) {
    bool example = false, describe = false;
    for (int i = 2; i < argc; ++i) {
      if (std::strcmp(argv[i], "--example") == 0) example = true;
      else if (std::strcmp(argv[i], "--describe") == 0) describe = true;
      else return usage();
    }
    // Wins over --example in whichever order the two are given, and returns without reading stdin.
    if (describe) {
      auto ans = velicora::api::call({{"op", "describe"}});
      // Drops the answer's own status field, leaving just the description.
      ans.erase("ok");
      std::cout << velicora::base::writeCompact(ans) << '\n';
      return 0;
    }
    return runApi(example);
  }
  if (std::strcmp(argv[1], "check") == 0) return runCheck(argc, argv);
  if (std::strcmp(argv[1], "grade") == 0) return runGrade(argc, argv);
  if (std::strcmp(argv[1], "pcap") == 0) return runPcap(argc, argv);
  return usage();
}
