// vst3host: loads a VST3 bundle, shows what it offers, renders sound files through it and keeps
// its state in files.
#include "tools/vst3host/Host.h"
#include "tools/vst3host/Instance.h"
#include "tools/vst3host/Module.h"
#include "tools/vst3host/Render.h"
#include "tools/vst3host/RunLoop.h"

#include <charconv>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <string>
#include <string_view>
#include <vector>

using namespace ombrevallis::vst3host;

namespace {

// Printed to stderr with exit code 2 when the command or argument count does not match.
constexpr const char* kUsage = R"(usage:
  vst3host info <bundle>                      factory and class information
  vst3host params <bundle>                    parameters with their display texts
  vst3host render <bundle> <in.wav> <out.wav> [options]
  vst3host state <bundle> <file>              writes a fresh instance's state
  vst3host tone <out.wav> [--rate HZ] [--seconds S] [--channels 1|2] [--peak-db DB]

render options:
  --block N                 block size (512)
  --double                  64-bit processing
  --layout 1-1|1-2|2-2      bus layout (from the file's channels)
  --offline                 offline processing mode
  --set ID=VALUE            normalised value before the first block (repeatable)
  --text ID=TEXT            a value given as the plug-in's display text (repeatable)
  --automate ID@FRAME=VALUE normalised value from a frame on (repeatable)
  --load-state FILE         restores a state file before rendering
  --save-state FILE         saves the state after rendering
<bundle> is a .vst3 folder or the shared object inside it.
)";

// The process ends right after its one instance: the module stays mapped until then, so that
// the libraries it brought keep their global state for the exit (and for leak checkers).
constexpr auto kUnload = Module::Unload::AtExit;

// The whole text must be consumed, so "1.5x" and "" fail; from_chars also rejects leading
// whitespace and a leading '+'.
bool parseNumber(std::string_view text, double& out) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc{} && result.ptr == end;
}

bool parseInteger(std::string_view text, long long& out) {
    const auto* end = text.data() + text.size();
    const auto result = std::from_chars(text.data(), end, out);
    return result.ec == std::errc{} && result.ptr == end;
}

// out is cleared only after the file opened; fread returning 0 ends the loop at end of file or on
// an error, and ferror tells the two apart.
bool readFile(const std::string& path, std::vector<std::uint8_t>& out) {
    std::FILE* file = std::fopen(path.c_str(), "rb");
    if (file == nullptr) return false;
    out.clear();
    std::uint8_t piece[4096];
    std::size_t n = 0;
    while ((n = std::fread(piece, 1, sizeof piece, file)) > 0) out.insert(out.end(), piece, piece + n);
    const bool ok = std::ferror(file) == 0;
    std::fclose(file);
    return ok;
}

// The stream state reports a failed open or a failed write; an empty vector leaves an empty file.
bool writeFile(const std::string& path, const std::vector<std::uint8_t>& bytes) {
    std::ofstream out(path, std::ios::binary | std::ios::trunc);
    out.write(reinterpret_cast<const char*>(bytes.data()), static_cast<std::streamsize>(bytes.size()));
    return static_cast<bool>(out);
}

// Runtime failures exit with 1, as against 2 for usage errors in main.
int fail(const std::string& message) {
    std::fprintf(stderr, "vst3host: %s\n", message.c_str());
    return 1;
}

std::string hex(const ClassId& cid) {
    std::string out;
    char digits[3];
    for (auto b : cid) {
        // Each byte becomes two uppercase hex digits; digits holds those two and the terminator.
        std::snprintf(digits, sizeof digits, "%02X", b);
        out += digits;
    }
    return out;
}

int info(const std::string& bundle) {
    Host host;
    std::string error;
    // Only factory and class data are printed, and host.instance is never used; the commands that
    // use it pass true.
    if (!host.open(bundle, false, error, kUnload)) return fail(error);
    const auto f = host.module->factoryDescription();
    std::printf("factory: vendor \"%s\", url \"%s\", e-mail \"%s\", flags %d\n", f.vendor.c_str(), f.url.c_str(),
                f.email.c_str(), f.flags);
    for (const auto& c : host.module->classes()) {
        std::printf("class %s \"%s\" category \"%s\" cardinality 0x%X\n", hex(c.cid).c_str(), c.name.c_str(),
                    c.category.c_str(), static_cast<unsigned>(c.cardinality));
        // The second line appears only for classes that carry extended information.
        if (c.extended)
            std::printf("  flags %u, subcategories \"%s\", vendor \"%s\", version \"%s\", sdk \"%s\"\n", c.classFlags,
                        c.subCategories.c_str(), c.vendor.c_str(), c.version.c_str(), c.sdkVersion.c_str());
    }
    return 0;
}

int params(const std::string& bundle) {
    Host host;
    std::string error;
    if (!host.open(bundle, true, error, kUnload)) return fail(error);
    auto& instance = *host.instance;
    for (const auto& p : instance.parameters()) {
        // The display text is asked for the current value, not the default.
        const double value = instance.normalized(p.id);
        std::printf("%6u  %-20s steps %d  flags 0x%05X  default %.6f  value %.6f  \"%s\"\n", p.id, p.title.c_str(),
                    p.stepCount, static_cast<unsigned>(p.flags), p.defaultNormalized, value,
                    instance.displayText(p.id, value).c_str());
    }
    return 0;
}

int saveFreshState(const std::string& bundle, const std::string& path) {
    Host host;
    std::string error;
    if (!host.open(bundle, true, error, kUnload)) return fail(error);
    const auto state = host.instance->saveState();
    // An empty optional means the plug-in could not give its state; nothing is written then.
    if (!state) return fail("getState failed");
    if (!writeFile(path, *state)) return fail("cannot write " + path);
    std::printf("state: %zu bytes to %s\n", state->size(), path.c_str());
    return 0;
}

int tone(int argc, char** argv) {
    if (argc < 3) return fail("tone needs an output file");
    // Defaults give a 2-second stereo tone at 48000 Hz; channels is parsed as a number and must be
    // exactly 1 or 2.
    double rate = 48000.0, seconds = 2.0, channels = 2.0, peakDb = 3.0;
    // Options are read in name-value pairs from argv[3] on.
    for (int i = 3; i + 1 < argc; i += 2) {
        const std::string_view option = argv[i];
        double* target = option == "--rate"       ? &rate
                         : option == "--seconds"  ? &seconds
                         : option == "--channels" ? &channels
                         : option == "--peak-db"  ? &peakDb
                                                  : nullptr;
        // An unknown name or a value that does not parse as a whole ends the command.
        if (target == nullptr || !parseNumber(argv[i + 1], *target))
            return fail("bad tone option " + std::string(option));
    }
    if (rate <= 0.0 || seconds < 0.0 || (channels != 1.0 && channels != 2.0)) return fail("bad tone settings");
    std::string error;
    if (!writeWav(argv[2], testSignal(rate, seconds, static_cast<int>(channels), peakDb), rate, error))
        return fail(error);
    return 0;
}

int render(int argc, char** argv) {
    if (argc < 5) return fail("render needs a bundle, an input file and an output file");
    const std::string bundle = argv[2], inPath = argv[3], outPath = argv[4];
    RenderOptions options;
    std::optional<Layout> layout;
    std::string loadStatePath, saveStatePath;
    std::vector<std::pair<Steinberg::Vst::ParamID, std::string>> texts;
    for (int i = 5; i < argc; ++i) {
        const std::string_view option = argv[i];
        const bool hasValue = i + 1 < argc;
        // value is taken before i is advanced; flags that take no value continue before that step.
        const std::string value = hasValue ? argv[i + 1] : "";
        long long number = 0;
        if (option == "--double") {
            options.config.doublePrecision = true;
            continue;
        }
        if (option == "--offline") {
            options.config.offline = true;
            continue;
        }
        // Every other option consumes the next argument, whether or not it then turns out valid.
        if (!hasValue) return fail("option " + std::string(option) + " needs a value");
        ++i;
        // Accepted block sizes are 1 to 1048576; a value outside that range or not a number falls
        // to the final branch and reports a bad option.
        if (option == "--block" && parseInteger(value, number) && number > 0 && number <= 1 << 20) {
            options.config.maxBlockSize = static_cast<Steinberg::int32>(number);
        } else if (option == "--layout" && (layout = parseLayout(value))) {
        } else if (option == "--load-state") {
            loadStatePath = value;
        } else if (option == "--save-state") {
            saveStatePath = value;
        } else if (option == "--set" || option == "--text" || option == "--automate") {
            // Formats: --set 7=0.5 and --text 7=TEXT take the id up to '='; --automate 7@4800=0.25
            // takes it up to '@' and the frame between '@' and '='.
            const auto eq = value.find('=');
            const auto at = value.find('@');
            const bool automate = option == "--automate";
            const auto idEnd = automate ? at : eq;
            double normalized = 0.0;
            long long frame = 0;
            // For --automate an '@' after '=' makes idEnd > eq and fails; for the others idEnd is
            // eq, so an '@' in the id fails the integer parse.
            if (eq == std::string::npos || idEnd == std::string::npos || idEnd > eq ||
                !parseInteger(std::string_view(value).substr(0, idEnd), number) || number < 0 || number > 0xFFFFFFFFll)
                return fail("bad " + std::string(option) + " " + value);
            const auto id = static_cast<Steinberg::Vst::ParamID>(number);
            const std::string rest = value.substr(eq + 1);
            if (option == "--text") {
                // Texts are kept as they are, because turning them into values needs the plug-in
                // instance.
                texts.emplace_back(id, rest);
            } else if (!parseNumber(rest, normalized) || normalized < 0.0 || normalized > 1.0) {
                return fail("bad normalised value in " + value);
            } else if (automate) {
                // Example: "7@4800=0.25" gives at 1 and eq 6, so the frame is the substring
                // "4800".
                if (!parseInteger(std::string_view(value).substr(at + 1, eq - at - 1), frame) || frame < 0)
                    return fail("bad frame in " + value);
                options.automation.push_back({id, frame, normalized});
            } else {
                options.settings.emplace_back(id, normalized);
            }
        } else {
            return fail("bad option " + std::string(option) + " " + value);
        }
    }

    Host host;
    std::string error;
    // The bundle is opened only after every argument has passed its checks.
    if (!host.open(bundle, true, error, kUnload)) return fail(error);
    auto& instance = *host.instance;
    // The state is restored before any text is parsed, and text settings are appended after the
    // --set ones.
    if (!loadStatePath.empty()) {
        std::vector<std::uint8_t> bytes;
        if (!readFile(loadStatePath, bytes)) return fail("cannot read " + loadStatePath);
        if (instance.loadState(bytes) != Steinberg::kResultOk)
            return fail("the plug-in refused the state in " + loadStatePath);
    }
    for (const auto& [id, text] : texts) {
        const auto normalized = instance.parseText(id, text);
        if (!normalized) return fail("parameter " + std::to_string(id) + " does not take \"" + text + "\"");
        options.settings.emplace_back(id, *normalized);
    }
    if (!layout) {
        Channels probe;
        double rate = 0.0;
        if (!readSoundFile(inPath, probe, rate, error)) return fail(error);
        // The input is read once only to count its channels: one channel gives mono to mono, any
        // other count stereo to stereo.
        layout = probe.size() == 1 ? Layout::MonoToMono : Layout::StereoToStereo;
    }
    options.config.layout = *layout;
    RenderReport report;
    // The instance, the host's run loop, both paths and all collected options go to renderFile,
    // which fills the report.
    if (!renderFile(instance, host.runLoop, inPath, outPath, options, report, error)) return fail(error);
    // The sample rate printed is the one in the instance's configuration, not the --rate of the
    // tone command.
    std::printf("rendered: %lld frames at %.0f Hz, layout %s, %s-bit, block %d\n",
                static_cast<long long>(report.frames), instance.config().sampleRate, layoutName(*layout),
                options.config.doublePrecision ? "64" : "32", options.config.maxBlockSize);
    std::printf("latency: %u samples (%d latency reports)\n", report.latency, report.latencyReports);
    if (report.gainReductionOffered)
        std::printf("gain reduction: %.2f dB (peak)\n", report.peakGainReductionDb);
    else
        std::printf("gain reduction: not offered\n");
    if (!saveStatePath.empty()) {
        // The state is taken after rendering, so it holds whatever the instance holds at that
        // point.
        const auto state = instance.saveState();
        if (!state || !writeFile(saveStatePath, *state)) return fail("cannot save the state to " + saveStatePath);
        std::printf("state: %zu bytes to %s\n", state->size(), saveStatePath.c_str());
    }
    return 0;
}

}  // namespace

// Exit codes: 0 on success, 1 on a failure reported by fail, 2 on usage errors.
int main(int argc, char** argv) {
    if (argc < 2) {
        std::fputs(kUsage, stderr);
        return 2;
    }
    const std::string_view command = argv[1];
    // tone and render check their own argument counts; the other commands need an exact count.
    if (command == "tone") return tone(argc, argv);
    if (command == "render") return render(argc, argv);
    if (argc == 3 && command == "info") return info(argv[2]);
    if (argc == 3 && command == "params") return params(argv[2]);
    if (argc == 4 && command == "state") return saveFreshState(argv[2], argv[3]);
    std::fputs(kUsage, stderr);
    return 2;
}
