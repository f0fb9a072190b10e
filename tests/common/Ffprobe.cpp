/*
 * Runs the ffmpeg and ffprobe programs as child processes and turns what they print into samples
 * or a filled TProbe. Both entry points go through RunCapturing, which forks, gathers the child's
 * output over a pipe and passes back its wait status. FfmpegSamples copies those bytes as they
 * are, while Ffprobe parses them line by line.
 */
#include "Ffprobe.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <regex>
#include <sstream>
#include <sys/wait.h>
#include <unistd.h>

namespace {

// The program's standard output and error, together; its exit status.
std::string RunCapturing(const std::vector<std::string>& argv, int& status) {
    int pipeEnds[2];
    if (::pipe(pipeEnds) != 0) return {};
    const pid_t child = ::fork();
    if (child == 0) {
        ::dup2(pipeEnds[1], 1);
        ::dup2(pipeEnds[1], 2);
        ::close(pipeEnds[0]);
        ::close(pipeEnds[1]);
        std::vector<char*> args;
        for (const std::string& arg : argv)
            args.push_back(const_cast<char*>(arg.c_str()));
        args.push_back(nullptr);
        ::execvp(args[0], args.data());
        ::_exit(127);
    }
    ::close(pipeEnds[1]);
    std::string out;
    char buffer[4096];
    ssize_t got;
    // Reading to the end comes before waitpid: a child that fills the pipe blocks on its write,
    // and waiting first would then never return. The end only shows once the parent's own write
    // end is closed, as above.
    while ((got = ::read(pipeEnds[0], buffer, sizeof buffer)) > 0)
        out.append(buffer, size_t(got));
    ::close(pipeEnds[0]);
    ::waitpid(child, &status, 0);
    return out;
}

} // namespace

std::vector<int16_t> FfmpegSamples(const std::string& path) {
    int status = 0;
    const std::string out =
        RunCapturing({"ffmpeg", "-v", "quiet", "-i", path, "-f", "s16le", "-"}, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0) return {};
    // The division drops an odd last byte: 9 bytes give 4 samples.
    std::vector<int16_t> samples(out.size() / 2);
    std::memcpy(samples.data(), out.data(), samples.size() * 2);
    return samples;
}

TProbe Ffprobe(const std::string& path) {
    TProbe probe;
    int status = 0;
    const std::string out = RunCapturing(
        {"ffprobe", "-v", "error", "-show_chapters", "-show_format", "-of", "flat", path}, status);
    if (!WIFEXITED(status) || WEXITSTATUS(status) != 0)
        probe.Error = "ffprobe failed (" + std::to_string(status) + "): ";
    // A quoted value lands in group 2, a bare one in group 3.
    static const std::regex line(R"re(^([a-z0-9_.]+)=(?:"(.*)"|([^"]*))$)re");
    static const std::regex chapter(
        R"re(^chapters\.chapter\.(\d+)\.(start_time|end_time|tags\.title)$)re");
    std::istringstream lines(out);
    std::string text;
    while (std::getline(lines, text)) {
        std::smatch m, c;
        // Standard error shares the pipe, so a line that is not key=value is kept as a complaint,
        // even when the exit code is 0.
        if (!std::regex_match(text, m, line)) {
            probe.Error += text + "\n";
            continue;
        }
        const std::string key = m[1], value = m[2].matched ? m[2] : m[3];
        if (key == "format.duration") {
            probe.Duration = std::atof(value.c_str());
        } else if (key.rfind("format.tags.", 0) == 0) {
            // 12 is the length of "format.tags.", so format.tags.title is stored under title.
            probe.Tags[key.substr(12)] = value;
        } else if (std::regex_match(key, c, chapter)) {
            const size_t index = std::stoul(c[1]);
            // The list grows to fit the index: chapter 2 arriving first makes three entries, the
            // others at their defaults.
            if (probe.Chapters.size() <= index) probe.Chapters.resize(index + 1);
            TProbedChapter& ch = probe.Chapters[index];
            if (c[2] == "start_time") ch.Start = std::atof(value.c_str());
            if (c[2] == "end_time") ch.End = std::atof(value.c_str());
            if (c[2] == "tags.title") ch.Title = value;
        }
    }
    return probe;
}
