// The plug-in's user presets: the per-user folder, load, save (asking before another file is
// replaced), delete, the current preset's name and its "modified" mark. Every failure is shown
// in a message box of the open editor; without one nothing is shown and a question counts as No.
// A box never waits for its answer: a question's Yes carries the save on later. Main thread.

#include <algorithm>
#include <climits>
#include <cmath>
#include <exception>
#include <functional>
#include <optional>
#include <string_view>

#include <sys/stat.h>

#include "framework/core/AppSupportPath.h"
#include "framework/core/IByteChunk.h"
#include "framework/core/Utf8.h"
#include "plugin/EditorSize.h"
#include "ombrevallis/Identity.h"
#include "plugin/Ombrevallis.h"
#include "plugin/StateChunk.h"
#include "presets/Files.h"
#include "presets/PresetName.h"

using namespace ombrevallis::plugin;
using fernhollow::presets::SavedPreset;
using ombrevallis::offline::kPresetFormat;

namespace {

constexpr const char* kLoadTitle = "Load preset";
constexpr const char* kSaveTitle = "Save preset";
constexpr const char* kDeleteTitle = "Delete preset";
constexpr const char* kCouldNotLoad = "Could not load the preset: ";
constexpr const char* kCouldNotSave = "Could not save the preset: ";
constexpr const char* kCouldNotDelete = "Could not delete the preset: ";

// A move below this fraction of a value (or of 1 for small values) keeps the preset unmodified.
constexpr double kModifiedTolerance = 1e-6;

// Something is at the path (links followed); a status that cannot be read counts as nothing.
bool entryExists(const std::filesystem::path& path) {
    struct stat status {};
    return ::stat(path.c_str(), &status) == 0;
}

// Runs one preset operation; a standard exception from below is shown like its other failures.
template <class Operation>
void reportingExceptions(Ombrevallis& plug, const char* prefix, const char* title, Operation&& operation) {
    try {
        operation();
    } catch (const std::exception& e) {
        plug.tell(prefix + std::string(e.what()), title);
    }
}

// From the listing of this call: the folder is looked at again for every call, since another
// instance may have changed it.
std::optional<SavedPreset> firstPresetNamed(const std::vector<SavedPreset>& presets, const std::string& name) {
    for (const SavedPreset& preset : presets)
        if (preset.name == name) return preset;
    return std::nullopt;
}

bool beginsWithStateTag(const std::vector<std::uint8_t>& state) {
    return state.size() >= 4 && readInt32(state.data()) == kStateTag;
}

// The state chunk's fields in front of the name: tag, version, accent, editor width and height.
constexpr std::size_t kNameFieldOffset = 20;

// The instance's state chunk as a save under `name` stores it: that name and a clear mark. Empty
// when the state cannot be taken.
std::optional<std::vector<std::uint8_t>> stateSavedAs(const Ombrevallis& plug, const std::string& name) {
    iplug::IByteChunk chunk;
    if (!plug.SerializeState(chunk)) return std::nullopt;
    const std::vector<std::uint8_t> bytes(chunk.GetData(), chunk.GetData() + chunk.Size());
    const std::optional<StateHeader> header = readStateHeader(bytes.data(), std::int64_t(bytes.size()), 0);
    if (!header || header->valuesStart < std::int64_t(kNameFieldOffset + 12)) return std::nullopt;
    const std::string stored = name.c_str();  // up to the first zero byte, as the chunk stores names
    std::vector<std::uint8_t> renamed(bytes.begin(), bytes.begin() + kNameFieldOffset);
    appendInt32(renamed, static_cast<std::int32_t>(stored.size()));
    renamed.insert(renamed.end(), stored.begin(), stored.end());
    appendInt32(renamed, 0);
    // From the value count on, everything stays.
    renamed.insert(renamed.end(), bytes.begin() + (header->valuesStart - 4), bytes.end());
    return renamed;
}

}  // namespace

std::filesystem::path Ombrevallis::presetDirectory() const {
    WDL_String appSupport;
    iplug::AppSupportPath(appSupport);
    return fernhollow::presets::userPresetDirectory(kPresetFormat, appSupport.Get());
}

const std::vector<SavedPreset>& Ombrevallis::savedPresets() const {
    static const std::vector<SavedPreset> kNone;
    try {
        return presetListing.presets(presetDirectory());
    } catch (const std::exception&) {
        return kNone;
    }
}

std::string Ombrevallis::presetName() const {
    std::lock_guard lock(presetMutex);
    return currentPresetName;
}

std::vector<double> Ombrevallis::soundSnapshot() const {
    std::vector<double> values(kParameterCount);
    for (int i = 0; i < kParameterCount; ++i) values[static_cast<std::size_t>(i)] = param(i);
    return values;
}

bool Ombrevallis::presetModified() const { return modifiedSinceSnapshot || modifiedBase; }

void Ombrevallis::retakePresetSnapshot(bool modified) {
    modifiedBase = modified;
    presetSnapshot.clear();
    modifiedSinceSnapshot = false;
    retakeSnapshot.store(true);
}

// Messages name presets and files, whose bytes may be anything: they are shown in their displayable
// form, whole (a NUL would end the text handed over).
void Ombrevallis::tell(const std::string& message, const char* title) {
    if (IGraphics* ui = openSurface()) surfaceCalls().tell(*ui, iplug::DisplayableUtf8(message).c_str(), title);
}

void Ombrevallis::ask(const std::string& message, const char* title, std::function<void()> onYes) {
    IGraphics* ui = openSurface();
    if (ui == nullptr) return;
    // An editor closed first answers No; the instance outlives every editor of its own.
    surfaceCalls().ask(*ui, iplug::DisplayableUtf8(message).c_str(), title, std::move(onYes));
}

void Ombrevallis::loadPreset(const SavedPreset& preset) {
    reportingExceptions(*this, kCouldNotLoad, kLoadTitle, [&] { loadPresetFile(preset); });
}

void Ombrevallis::loadPresetFile(const SavedPreset& listed) {
    // The file is read again: it may have changed since the listing.
    SavedPreset preset;
    std::string error;
    if (!fernhollow::presets::readPreset(kPresetFormat, listed.path, preset, error)) {
        tell(kCouldNotLoad + error, kLoadTitle);
        return;
    }
    if (!beginsWithStateTag(preset.state)) {
        tell(std::string(kCouldNotLoad) + "it does not hold an " + ombrevallis::kProductName + " state.", kLoadTitle);
        return;
    }
    // A state too large for a chunk cannot be one of ours.
    iplug::IByteChunk chunk;
    if (preset.state.size() > std::size_t{INT_MAX} ||
        chunk.PutBytes(preset.state.data(), static_cast<int>(preset.state.size())) <= 0 ||
        UnserializeState(chunk, 0) < 0) {
        tell(std::string(kCouldNotLoad) + "its state is damaged.", kLoadTitle);
        return;
    }

    // The host hears every parameter as one edit: all begins, all values, all ends; then the open
    // editor's controls follow. The link stays out of it: restoring the state stored the pair, and
    // a move of its own would open a second gesture on the partner inside the load's. A value sent
    // in normalised form comes back through the shape slightly off, so each parameter then gets
    // the preset's exact value again.
    const std::vector<double> restored = soundSnapshot();
    for (int i = 0; i < kParameterCount; ++i) BeginInformHostOfParamChange(i);
    linkBusy = true;
    for (int i = 0; i < kParameterCount; ++i)
        SendParameterValueFromUI(i, GetParam(i)->ToNormalized(restored[static_cast<std::size_t>(i)]));
    linkBusy = false;
    for (int i = 0; i < kParameterCount; ++i) EndInformHostOfParamChange(i);
    for (int i = 0; i < kParameterCount; ++i) GetParam(i)->Set(restored[static_cast<std::size_t>(i)]);
    for (int i = 0; i < kParameterCount; ++i)
        SendParameterValueFromDelegate(i, GetParam(i)->ToNormalized(param(i)), true);

    // The stored width is clamped to the editor's scales before it becomes a window size, so no
    // width from a file can overflow a conversion.
    if (storedEditorWidth > 0) {
        const float scale =
            std::clamp(float(storedEditorWidth) / float(kEditorBaseWidth), kEditorMinScale, kEditorMaxScale);
        if (std::fabs(scale - editorScale()) > 0.01f) applyEditorScale(scale);
    }

    // The file's name, not the one inside the state, names the current preset.
    {
        std::lock_guard lock(presetMutex);
        currentPresetName = preset.name;
    }
    retakePresetSnapshot(false);
}

void Ombrevallis::savePreset(const std::string& name, bool askBeforeReplacing) {
    reportingExceptions(*this, kCouldNotSave, kSaveTitle, [&] { savePresetFile(name, askBeforeReplacing); });
}

void Ombrevallis::savePresetFile(const std::string& name, bool askBeforeReplacing) {
    const std::string trimmed(fernhollow::presets::trimmedName(name));
    if (trimmed.empty()) return;
    const std::filesystem::path folder = presetDirectory();

    if (askBeforeReplacing && entryExists(fernhollow::presets::presetPathForName(kPresetFormat, folder, trimmed))) {
        // A Yes saves the sound as it was when the save was asked for, not what the host made of it
        // while the question was up; the mark then compares against what was saved.
        std::optional<std::vector<std::uint8_t>> state = stateSavedAs(*this, trimmed);
        std::vector<double> values = soundSnapshot();
        ask("A preset named \"" + trimmed + "\" already exists. Replace it?", kSaveTitle,
            [this, trimmed, folder, state = std::move(state), values = std::move(values)] {
                reportingExceptions(*this, kCouldNotSave, kSaveTitle,
                                    [&] { writeSave(trimmed, folder, state, &values); });
            });
        return;
    }
    writeSave(trimmed, folder, stateSavedAs(*this, trimmed), nullptr);
}

void Ombrevallis::writeSave(const std::string& trimmed, const std::filesystem::path& folder,
                            const std::optional<std::vector<std::uint8_t>>& state, const std::vector<double>* values) {
    std::string previousName;
    {
        std::lock_guard lock(presetMutex);
        previousName = currentPresetName;
        currentPresetName = trimmed;
    }
    const bool previousMark = presetModified();
    retakePresetSnapshot(false);

    std::string error;
    if (state && fernhollow::presets::writePreset(kPresetFormat, folder, trimmed, *state, error)) {
        if (values != nullptr) {
            presetSnapshot = *values;
            retakeSnapshot.store(false);
        }
        return;
    }

    {
        std::lock_guard lock(presetMutex);
        currentPresetName = previousName;
    }
    retakePresetSnapshot(previousMark);
    tell(kCouldNotSave + (error.empty() ? std::string("the state could not be taken") : error), kSaveTitle);
}

void Ombrevallis::removePreset(const SavedPreset& preset) {
    reportingExceptions(*this, kCouldNotDelete, kDeleteTitle, [&] { removePresetFile(preset); });
}

void Ombrevallis::removePresetFile(const SavedPreset& preset) {
    // The current name and its mark stay, also when this was the current preset.
    std::string error;
    if (!fernhollow::files::deleteNamedFile(preset.path, error)) tell(kCouldNotDelete + error, kDeleteTitle);
}

std::vector<std::string> Ombrevallis::presetNames() const {
    std::vector<std::string> names;
    const std::vector<SavedPreset>& presets = savedPresets();
    names.reserve(presets.size());
    for (const SavedPreset& preset : presets) names.push_back(preset.name);
    return names;
}

void Ombrevallis::loadPresetNamed(const std::string& name) {
    if (const std::optional<SavedPreset> preset = firstPresetNamed(savedPresets(), name)) loadPreset(*preset);
}

void Ombrevallis::savePresetNamed(const std::string& name) {
    // Saving the current preset again, or under a name whose file is free, happens at once; a file
    // in the way waits for the next idle tick, which asks first.
    if (name == presetName() ||
        !entryExists(fernhollow::presets::presetPathForName(kPresetFormat, presetDirectory(), name))) {
        savePreset(name, false);
        return;
    }
    pendingSave = name;
}

void Ombrevallis::removePresetNamed(const std::string& name) {
    if (const std::optional<SavedPreset> preset = firstPresetNamed(savedPresets(), name)) removePreset(*preset);
}

void Ombrevallis::runPendingSave() {
    if (!pendingSave) return;
    const std::string name = std::move(*pendingSave);
    pendingSave.reset();
    savePreset(name, true);
}

void Ombrevallis::trackPresetModified() {
    if (retakeSnapshot.exchange(false)) {
        presetSnapshot = soundSnapshot();
        modifiedSinceSnapshot = modifiedBase;
        modifiedBase = false;
        return;
    }
    if (modifiedSinceSnapshot || presetSnapshot.size() != std::size_t{kParameterCount} || presetName().empty()) return;
    // Once set, the mark stays until the next retake, even when the values come back.
    for (int i = 0; i < kParameterCount; ++i) {
        const double value = param(i);
        if (std::fabs(value - presetSnapshot[static_cast<std::size_t>(i)]) >
            std::max(std::fabs(value), 1.0) * kModifiedTolerance) {
            modifiedSinceSnapshot = true;
            if (IGraphics* ui = openSurface()) surfaceCalls().redraw(*ui);
            return;
        }
    }
}
