/*
 * Draws the Smoother display and turns mouse input on it into node parameter edits. At the start
 * of each frame, OnFrameBegin snapshots the reading, the delta flag and the open card, and lets
 * the peak fall. IsDirty compares fresh values against that snapshot, and Draw paints only from
 * it, so a reading taken between the two cannot change what the frame shows. Every press goes
 * through begin, which opens host gestures for the drag kind's parameters; endDrag closes them on
 * release or at the next press. drawSpectrum and drawReduction share the drawn scratch array, each
 * overwriting it in turn.
 */
#include "editor/panels/smoother/SmootherDisplayControl.h"

#include "dsp/Smoother.h"
#include "framework/core/CLocaleText.h"
#include "framework/core/IParam.h"
#include "framework/graphics/IGraphics.h"

#include <algorithm>
#include <cmath>
#include <cstring>

using namespace iplug::igraphics;
using ombrevallis::plugin::bandFrequency;

namespace {

// yOfLevel scales each side of 0 dB separately, so the +15 dB above the zero line take 55 % of the
// height and the -30 dB below it take the other 45 %.
constexpr float kTopDb = 15.f;
constexpr float kBottomDb = -30.f;
constexpr float kZeroAt = 0.55f;             // the 0 dB line, as a fraction of the height
constexpr float kPickRadiusSquared = 324.f;  // 18 px
constexpr float kDeadZone = 3.f;             // px before a press becomes a move
constexpr double kTravel = 200.0;            // px of vertical travel over a whole range
// At 0.6 dB a frame, a peak takes 75 frames to fall the whole 45 dB axis.
constexpr float kPeakFall = 0.6f;            // dB per drawn frame
constexpr float kVisibleCut = 0.05f;         // dB
constexpr float kReadingFloorDb = -100.f;
constexpr double kWheelStep = 1.1;
// This is the reciprocal of kWheelStep, so one notch up followed by one notch down brings Q back
// to where it was, apart from rounding.
constexpr double kWheelStepDown = 0.9090909090909091;  // 1 / 1.1

constexpr float kCardWidth = 176.f;
constexpr float kCardHeight = 72.f;
constexpr float kNodeRadius = 6.f;
constexpr float kSelectionRadius = 10.f;

constexpr float kFrequencyLines[] = {50.f, 100.f, 200.f, 500.f, 1000.f, 2000.f, 5000.f, 10000.f};
constexpr int kLevelLines[] = {12, 9, 6, 3, 0, -6, -12, -18, -24};

constexpr const char* kMinus = "\xE2\x88\x92";  // U+2212

// A band level that is not finite lies on the reading's floor; a reduction that is not finite is none.
float finiteLevel(float db) { return std::isfinite(db) ? db : kReadingFloorDb; }
// A negative reduction also counts as none.
float finiteReduction(float db) { return std::isfinite(db) && db > 0.f ? db : 0.f; }

}  // namespace

SmootherDisplayControl::SmootherDisplayControl(const IRECT& bounds, int firstNodeParam_, const IColor& accent_,
                                               const IText& gridText_, const IText& nodeText_, int& selectedNode_,
                                               std::function<Reading()> reading_, std::function<bool()> deltaListening_)
    : NodeControl(bounds, firstNodeParam_, selectedNode_),
      accent(accent_),
      gridText(gridText_),
      nodeText(nodeText_),
      reading(std::move(reading_)),
      deltaListening(std::move(deltaListening_)) {
    // The peaks start at the bottom of the axis, so the first reading rises from there.
    peak.fill(kBottomDb);
}

// --- Axes --------------------------------------------------------------------------------------

float SmootherDisplayControl::xOfFrequency(float hz) const {
    const IRECT& r = GetRECT();
    // log(hz / 20) / log(1000) is 0 at 20 Hz and 1 at 20 kHz, so about 632 Hz lands halfway
    // across.
    return r.L + (r.R - r.L) * std::log(hz / 20.f) / std::log(1000.f);
}

float SmootherDisplayControl::levelMid() const {
    const IRECT& r = GetRECT();
    return r.T + (r.B - r.T) * kZeroAt;
}

float SmootherDisplayControl::yOfLevel(float db) const {
    const IRECT& r = GetRECT();
    const float m = levelMid();
    const float v = db >= kBottomDb ? std::min(db, kTopDb) : kBottomDb;  // NaN falls to the bottom
    // Example with the top at 0 and the bottom at 100, so m is 55: +7.5 dB gives 55 - 0.5 * 55 =
    // 27.5, and -15 dB gives 55 + 0.5 * 45 = 77.5.
    return v >= 0.f ? m - (v / kTopDb) * (m - r.T) : m + (v / kBottomDb) * (r.B - m);
}

float SmootherDisplayControl::levelOfY(float y) const {
    const IRECT& r = GetRECT();
    const float m = levelMid();
    // This mirrors yOfLevel without clamping, so a pointer above the top returns more than +15 dB.
    return y <= m ? (m - y) / (m - r.T) * kTopDb : (y - m) / (r.B - m) * kBottomDb;
}

// --- Nodes ---------------------------------------------------------------------------------------

SmootherDisplayControl::Nodes SmootherDisplayControl::nodes() const {
    Nodes n{};
    for (int k = 0; k < kNodes; ++k) {
        Node& node = n[static_cast<std::size_t>(k)];
        node.freq = static_cast<float>(value(freqParam(k)));
        node.threshold = static_cast<float>(value(thresholdParam(k)));
        node.q = static_cast<float>(value(qParam(k)));
        node.on = isOn(k);
        node.depth = 1.f;
    }
    return n;
}

int SmootherDisplayControl::nodeAt(float x, float y) const {
    float best = kPickRadiusSquared;
    int result = -1;
    const int sel = selectedNode;
    for (int k = 0; k < kNodes; ++k) {
        const float dx = xOfFrequency(static_cast<float>(value(freqParam(k)))) - x;
        const float dy = yOfLevel(static_cast<float>(value(thresholdParam(k)))) - y;
        // The selected node's squared distance is lowered by 1, which wins it an exact tie and no
        // more. Among the other nodes, the strict < keeps the lower index on a tie.
        const float d = dx * dx + dy * dy - (k == sel ? 1.f : 0.f);
        if (d < best) {
            result = k;
            best = d;
        }
    }
    return result;
}

IRECT SmootherDisplayControl::cardRectFor(int node) const {
    const IRECT& r = GetRECT();
    const int k = std::clamp(node, 0, kNodes - 1);
    const float nx = xOfFrequency(static_cast<float>(value(freqParam(k))));
    const float ny = yOfLevel(static_cast<float>(value(thresholdParam(k))));
    // The card sits 16 px right of the node, or flips to its left when it would come within 4 px
    // of the right edge.
    const float left = nx + 16.f + kCardWidth > r.R - 4.f ? nx - 16.f - kCardWidth : nx + 16.f;
    // Vertically, the card starts 36 px above the node. It stays at least 4 px below the top, and
    // its top is otherwise held at r.B - 76 or higher, so the 72-px card stays 4 px above the
    // bottom.
    const float top = ny - 36.f < r.T + 4.f ? r.T + 4.f : std::min(ny - 36.f, r.B - 76.f);
    return IRECT(left, top, left + kCardWidth, top + kCardHeight);
}

IRECT SmootherDisplayControl::cardRect() const { return cardRectFor(cardNode); }

IRECT SmootherDisplayControl::cardTrack(const IRECT& card, int row) const {
    // The Q track sits 34 px into the card and the depth track 56 px. Both run from 58 px in to 52
    // px short of the right edge (66 px on a 176-px card), the same span cardPosition uses.
    const float top = card.T + (row == 0 ? 34.f : 56.f);
    return IRECT(card.L + 58.f, top, card.R - 52.f, top + 4.f);
}

float SmootherDisplayControl::cardPosition(const IRECT& card, float x) const {
    const float left = card.L + 58.f;
    const float right = card.R - 52.f;
    // Example: with card.L at 0 the track runs 58..124, so x = 91 gives 0.5. Points outside the
    // track clamp to 0 or 1.
    return std::clamp((x - left) / (right - left), 0.f, 1.f);
}

// --- Gestures ------------------------------------------------------------------------------------

std::array<int, 2> SmootherDisplayControl::dragParams(int node, Drag kind) const {
    switch (kind) {
        case Drag::move:
            return {freqParam(node), thresholdParam(node)};
        case Drag::q:
        case Drag::cardQ:
            return {qParam(node), -1};
        case Drag::depth:
        case Drag::cardDepth:
            return {depthParam(node), -1};
        case Drag::none:
            break;
    }
    return {-1, -1};
}

void SmootherDisplayControl::begin(int node, Drag kind, float y) {
    // A press that arrives while a drag is still open (a release the window never saw) closes the
    // old drag first, so that every gesture the host sees begun is also ended.
    endDrag();
    dragNode = node;
    dragKind = kind;
    pressY = y;
    const std::array<int, 2> params = dragParams(node, kind);
    // Only the first parameter's start value is kept. The relative Q and depth drags build on it;
    // the move and card drags ignore it.
    startNormalized = normalized(params[0]);
    for (const int p : params)
        if (p >= 0) beginGesture(p);
}

void SmootherDisplayControl::endDrag() {
    if (dragKind == Drag::none) return;
    for (const int p : dragParams(dragNode, dragKind))
        if (p >= 0) endGesture(p);
    dragKind = Drag::none;
}

void SmootherDisplayControl::OnMouseDown(float x, float y, const IMouseMod& mod) {
    // An open card takes the press first. Inside the card, only the two padded tracks start a
    // drag, and the rest of the card absorbs the press. Outside it, the card closes and the press
    // goes on to the nodes.
    if (cardNode >= 0) {
        const IRECT card = cardRect();
        if (card.Contains(x, y)) {
            if (cardTrack(card, 0).GetPadded(5.f).Contains(x, y)) {
                begin(cardNode, Drag::cardQ, y);
                // The value jumps to the clicked point at once, inside the gesture just begun, so
                // a click with no movement still sets it.
                sendNormalized(qParam(cardNode), double(cardPosition(card, x)));
            }
            if (cardTrack(card, 1).GetPadded(5.f).Contains(x, y)) {
                begin(cardNode, Drag::cardDepth, y);
                sendNormalized(depthParam(cardNode), double(cardPosition(card, x)));
            }
            return;
        }
        cardNode = -1;
    }

    const int node = nodeAt(x, y);
    if (node < 0) return;
    // A hit node is selected before the modifiers decide the action: right opens its card, shift
    // toggles it, alt drags Q, control drags depth, and a plain press moves it.
    selectedNode = node;
    if (mod.R) {
        cardNode = node;
        return;
    }
    if (mod.S) {
        toggleOn(node);
        return;
    }
    if (mod.A) {
        begin(node, Drag::q, y);
        return;
    }
    if (mod.C) {
        begin(node, Drag::depth, y);
        return;
    }
    moved = false;
    pressX = x;
    // The grab offsets keep the node under the same point of the cursor it was grabbed at, so it
    // does not jump to centre on the pointer.
    grabOffsetX = x - xOfFrequency(static_cast<float>(value(freqParam(node))));
    grabOffsetY = y - yOfLevel(static_cast<float>(value(thresholdParam(node))));
    begin(node, Drag::move, y);
}

void SmootherDisplayControl::OnMouseDrag(float x, float y, float, float, const IMouseMod&) {
    switch (dragKind) {
        case Drag::none:
            return;
        case Drag::move: {
            // Nothing is sent until the pointer leaves a 3 px square around the press, so a plain
            // click does not nudge the node. Once moved is set, the dead zone no longer applies.
            if (!moved && std::fabs(x - pressX) < kDeadZone && std::fabs(y - pressY) < kDeadZone) return;
            moved = true;
            const IRECT& r = GetRECT();
            const float u = std::clamp((x - grabOffsetX - r.L) / (r.R - r.L), 0.f, 1.f);
            // This is the inverse of xOfFrequency: u = 0.5 gives 20 * sqrt(1000), about 632 Hz.
            const double frequency = 20.0 * std::pow(1000.0, static_cast<double>(u));
            // The threshold snaps to 0.5 dB steps: -7.3 dB gives round(-14.6) / 2 = -7.5.
            const double threshold = std::round(static_cast<double>(levelOfY(y - grabOffsetY)) * 2.0) / 2.0;
            sendValue(freqParam(dragNode), frequency);
            sendValue(thresholdParam(dragNode), threshold);
            return;
        }
        case Drag::q:
        case Drag::depth: {
            // The drag is relative to the press, and 200 px of travel covers the whole range.
            // Moving 50 px up from 0.3 gives 0.55, clamped to 0..1.
            const double u = std::clamp(startNormalized + static_cast<double>(pressY - y) / kTravel, 0.0, 1.0);
            sendNormalized(dragParams(dragNode, dragKind)[0], u);
            return;
        }
        case Drag::cardQ:
        case Drag::cardDepth:
            // Card sliders are absolute: the pointer's x on the track sets the value, with the
            // card rectangle recomputed from dragNode on every event.
            sendNormalized(dragParams(dragNode, dragKind)[0], double(cardPosition(cardRectFor(dragNode), x)));
            return;
    }
}

void SmootherDisplayControl::OnMouseUp(float, float, const IMouseMod&) { endDrag(); }

void SmootherDisplayControl::OnMouseDblClick(float x, float y, const IMouseMod&) {
    const int node = nodeAt(x, y);
    if (node < 0) return;
    selectedNode = node;
    // A double-click resets frequency, threshold and Q to their defaults, each as its own gesture;
    // depth and the on state stay as they are.
    for (const int p : {freqParam(node), thresholdParam(node), qParam(node)}) {
        const iplug::IParam* definition = param(p);
        if (definition == nullptr) continue;
        beginGesture(p);
        sendValue(p, definition->GetDefault());
        endGesture(p);
    }
}

void SmootherDisplayControl::OnMouseWheel(float x, float y, const IMouseMod&, float d) {
    // The wheel acts over a node, or anywhere on the open card for the card's node.
    int node = nodeAt(x, y);
    if (node < 0) {
        if (cardNode < 0 || !cardRect().Contains(x, y)) return;
        node = cardNode;
    }
    selectedNode = node;
    const int p = qParam(node);
    // Each notch multiplies Q by 1.1 or divides it by 1.1; a delta of exactly 0 counts as a step
    // down.
    const double q = value(p) * (d > 0.f ? kWheelStep : kWheelStepDown);
    beginGesture(p);
    sendValue(p, q);  // held to Q's range by the parameter
    endGesture(p);
}

// --- Drawing -------------------------------------------------------------------------------------

const SmootherDisplayControl::Reading& SmootherDisplayControl::latestReading() {
    // Without readingKey the key stays 0 and reading() runs on every call. With it, reading() runs
    // only before the first take or when the key changes.
    const std::uint64_t key = readingKey ? readingKey() : 0;
    if (!readingKey || !takenOnce || key != takenKey) {
        taken = reading ? reading() : Reading{};
        takenKey = key;
        takenOnce = true;
    }
    return taken;
}

bool SmootherDisplayControl::peakWouldMove(const Reading& r) const {
    for (int i = 0; i < kBands; ++i) {
        const std::size_t b = static_cast<std::size_t>(i);
        // An invalid reading sends the would-be peak to the bottom, as OnFrameBegin does.
        const float next = r.valid ? std::max(peak[b] - kPeakFall, finiteLevel(r.level[b])) : kBottomDb;
        // Below the bottom of the axis every level lies on the same line (also less the delta's cut).
        if (next != peak[b] && (next > kBottomDb || peak[b] > kBottomDb)) return true;
    }
    return false;
}

bool SmootherDisplayControl::IsDirty() {
    // Every part is asked, so that the reading is taken whenever a new one came.
    const bool nodes = NodeControl::IsDirty();
    const Reading& r = latestReading();
    const bool delta = r.valid && deltaListening && deltaListening();
    // The reading is compared byte by byte rather than with ==, so a NaN level that keeps the same
    // bits counts as unchanged.
    const bool sameReading = r.valid == frameReading.valid &&
                             std::memcmp(r.level.data(), frameReading.level.data(), sizeof r.level) == 0 &&
                             std::memcmp(r.reduction.data(), frameReading.reduction.data(), sizeof r.reduction) == 0 &&
                             std::memcmp(&r.maxReduction, &frameReading.maxReduction, sizeof r.maxReduction) == 0;
    return nodes || !sameReading || delta != frameDelta || cardNode != frameCard || peakWouldMove(r);
}

void SmootherDisplayControl::OnFrameBegin() {
    NodeControl::OnFrameBegin();
    // Draw reads only these snapshots, so IsDirty compares against exactly what was drawn.
    frameReading = latestReading();
    frameDelta = frameReading.valid && deltaListening && deltaListening();
    frameCard = cardNode;
    if (frameReading.valid) {
        for (int i = 0; i < kBands; ++i) {
            const std::size_t b = static_cast<std::size_t>(i);
            // Each band's peak is the larger of the old peak less 0.6 dB and the new level. From
            // -10 dB with a reading of -20 dB, it shows -10.6.
            peak[b] = std::max(peak[b] - kPeakFall, finiteLevel(frameReading.level[b]));
        }
    } else {
        peak.fill(kBottomDb);
    }
}

void SmootherDisplayControl::Draw(IGraphics& g) {
    const Reading& r = frameReading;
    const bool delta = frameDelta;

    // Layers are painted back to front: the grid, then the spectrum and reduction (only with a
    // valid reading), then the curve and nodes, and the card on top.
    g.FillRoundRect(background, GetRECT(), 3.f);
    drawGrid(g);
    if (r.valid) {
        drawSpectrum(g, r, delta);
        drawReduction(g, r);
    }
    drawCurve(g);
    drawNodes(g);
    if (cardNode >= 0) drawCard(g);
}

void SmootherDisplayControl::drawGrid(IGraphics& g) {
    const IRECT& r = GetRECT();
    char label[16];
    for (const float f : kFrequencyLines) {
        // Rounding and adding 0.5 puts each 1-px line on a pixel centre.
        const float x = std::round(xOfFrequency(f)) + 0.5f;
        g.DrawLine(frequencyGridColor, x, r.T, x, r.B, nullptr, 1.f);
        const int hz = static_cast<int>(f);
        // Lines at 1000 Hz and above are labelled in thousands, so 2000 shows as 2k.
        if (hz < 1000)
            iplug::text::Format(label, sizeof label, "%d", hz);
        else
            iplug::text::Format(label, sizeof label, "%dk", hz / 1000);
        g.DrawText(gridText, label, IRECT(x + 3.f, r.B - 15.f, x + 40.f, r.B - 4.f));
    }
    for (const int db : kLevelLines) {
        const float y = std::round(yOfLevel(static_cast<float>(db))) + 0.5f;
        g.DrawLine(db == 0 ? zeroLineColor : levelGridColor, r.L, y, r.R, y, nullptr, 1.f);
        // Negative levels are labelled with kMinus rather than an ASCII hyphen.
        if (db > 0)
            iplug::text::Format(label, sizeof label, "+%d", db);
        else if (db == 0)
            iplug::text::Format(label, sizeof label, "0");
        else
            iplug::text::Format(label, sizeof label, "%s%d", kMinus, -db);
        g.DrawText(gridText, label, IRECT(r.L + 4.f, y - 13.f, r.L + 40.f, y - 2.f));
    }
}

void SmootherDisplayControl::drawSpectrum(IGraphics& g, const Reading& rd, bool delta) {
    const IRECT& r = GetRECT();
    // Bands are spread evenly across the width, not placed on the frequency axis: band 0 sits at
    // the left edge and the last band at the right.
    const float step = (r.R - r.L) / static_cast<float>(kBands - 1);
    for (int i = 0; i < kBands; ++i) {
        const std::size_t b = static_cast<std::size_t>(i);
        float v = peak[b];
        if (delta) {
            // The level of what the Smoother removes from the band.
            const float removed = 1.f - std::pow(10.f, -finiteReduction(rd.reduction[b]) / 20.f);
            v += 20.f * std::log10(std::max(removed, 1e-5f));
        }
        drawn[b] = yOfLevel(v);
    }
    // The fill and the outline share the ys stored in drawn, so each is computed once.
    g.PathClear();
    g.PathMoveTo(r.L, r.B);
    for (int i = 0; i < kBands; ++i)
        g.PathLineTo(r.L + step * static_cast<float>(i), drawn[static_cast<std::size_t>(i)]);
    g.PathLineTo(r.R, r.B);
    g.PathClose();
    g.PathFill(IPattern(delta ? deltaSpectrumFill : spectrumFill), IFillOptions{});

    // The outline reuses drawn but leaves out the two baseline corners of the fill.
    g.PathMoveTo(r.L, drawn[0]);
    for (int i = 1; i < kBands; ++i)
        g.PathLineTo(r.L + step * static_cast<float>(i), drawn[static_cast<std::size_t>(i)]);
    g.PathStroke(IPattern(spectrumOutline), 1.f);
}

void SmootherDisplayControl::drawReduction(IGraphics& g, const Reading& rd) {
    // Nothing is drawn until the largest cut reaches 0.05 dB.
    if (!(finiteReduction(rd.maxReduction) >= kVisibleCut)) return;
    const IRECT& r = GetRECT();
    const float m = levelMid();
    const float step = (r.R - r.L) / static_cast<float>(kBands - 1);
    // drawn is reused here for cut depths in dB, overwriting the spectrum ys, which are no longer
    // needed.
    std::array<float, kBands>& cut = drawn;
    for (int i = 0; i < kBands; ++i)
        cut[static_cast<std::size_t>(i)] = finiteReduction(rd.reduction[static_cast<std::size_t>(i)]);

    // Cuts hang down from the 0 dB line: a 6 dB cut plots at -6, and any deeper than 30 dB plots
    // at -30.
    const auto yAt = [&](int i) { return yOfLevel(std::max(-cut[static_cast<std::size_t>(i)], kBottomDb)); };
    g.PathClear();
    g.PathMoveTo(r.L, m);
    for (int i = 0; i < kBands; ++i) g.PathLineTo(r.L + step * static_cast<float>(i), yAt(i));
    g.PathLineTo(r.R, m);
    g.PathClose();
    g.PathFill(IPattern(reductionFill), IFillOptions{});

    // The outline runs only where a band or its neighbour cuts.
    const auto cuts = [&](int i) { return i >= 0 && i < kBands && cut[static_cast<std::size_t>(i)] >= kVisibleCut; };
    bool previous = false;
    for (int i = 0; i < kBands; ++i) {
        // A band is outlined when it or a neighbour cuts, so each stretch starts and ends one band
        // outside the cut. After a gap, PathMoveTo starts a new subpath.
        const bool visible = cuts(i - 1) || cuts(i) || cuts(i + 1);
        if (visible && previous)
            g.PathLineTo(r.L + step * static_cast<float>(i), yAt(i));
        else if (visible)
            g.PathMoveTo(r.L + step * static_cast<float>(i), yAt(i));
        previous = visible;
    }
    g.PathStroke(IPattern(reductionOutline), 1.2f);
}

void SmootherDisplayControl::drawCurve(IGraphics& g) {
    using Smoother = ombrevallis::dsp::ProductSmoother;
    const IRECT& r = GetRECT();
    const Nodes n = nodes();
    const auto curveY = [&](int i) {
        // thresholdAt takes a log2 frequency. The curve's points go on the logarithmic frequency
        // axis, unlike the evenly spaced spectrum.
        const float x = static_cast<float>(std::log2(static_cast<double>(bandFrequency(static_cast<float>(i)))));
        return yOfLevel(std::clamp(Smoother::thresholdAt(n, x), kBottomDb, kTopDb));
    };
    g.PathClear();
    // The curve starts at the left edge from the threshold at 20 Hz, then joins the bands from
    // band 1 on; band 0 is not plotted.
    g.PathMoveTo(
        r.L, yOfLevel(std::clamp(Smoother::thresholdAt(n, static_cast<float>(std::log2(20.0))), kBottomDb, kTopDb)));
    for (int i = 1; i < kBands; ++i) g.PathLineTo(xOfFrequency(bandFrequency(static_cast<float>(i))), curveY(i));
    g.PathStroke(IPattern(accent), 2.f);
}

void SmootherDisplayControl::drawNodes(IGraphics& g) {
    const int sel = selectedNode;
    char number[4];
    for (int k = 0; k < kNodes; ++k) {
        const float x = xOfFrequency(static_cast<float>(value(freqParam(k))));
        const float y = yOfLevel(static_cast<float>(value(thresholdParam(k))));
        const bool lit = isOn(k);
        if (lit) {
            g.FillCircle(accent, x, y, kNodeRadius);
        } else {
            // An unlit node is filled with the background colour, so the grid does not show
            // through its ring.
            g.FillCircle(background, x, y, kNodeRadius);
            g.DrawCircle(unlitRing, x, y, kNodeRadius, nullptr, 1.5f);
        }
        if (k == sel) g.DrawCircle(selectionColor, x, y, kSelectionRadius, nullptr, 1.2f);
        iplug::text::Format(number, sizeof number, "%d", k + 1);
        g.DrawText(nodeText.WithFGColor(lit ? litNumber : unlitNumber), number,
                   IRECT(x - 6.f, y - 6.f, x + 6.f, y + 6.f));
    }
}

void SmootherDisplayControl::drawCard(IGraphics& g) {
    const IRECT k = cardRect();
    g.FillRoundRect(cardFill, k, 6.f);
    g.DrawRoundRect(cardOutline, k, 6.f, nullptr, 1.f);

    const IText title = gridText.WithSize(10.5f).WithFGColor(cardTitle).WithAlign(EAlign::Near);
    const IText label = title.WithFGColor(selectionColor);
    const IText number = label.WithAlign(EAlign::Far);
    char text[32];
    iplug::text::Format(text, sizeof text, "NODE %d", cardNode + 1);
    g.DrawText(title, text, IRECT(k.L + 10.f, k.T + 7.f, k.R - 10.f, k.T + 20.f));

    struct Row {
        const char* name;
        int param;
        float top;
    };
    const Row rows[] = {{"Q", qParam(cardNode), 29.f}, {"DEPTH", depthParam(cardNode), 51.f}};
    for (int i = 0; i < 2; ++i) {
        const Row& row = rows[i];
        g.DrawText(label, row.name, IRECT(k.L + 10.f, k.T + row.top, k.L + 56.f, k.T + row.top + 14.f));
        const IRECT track = cardTrack(k, i);
        g.FillRoundRect(sliderTrack, track, 2.f);
        // The fill length comes from the normalized value, so it lines up with what cardPosition
        // sets for a pointer at the same x.
        const float filled = track.W() * static_cast<float>(normalized(row.param));
        if (filled > 0.f) g.FillRoundRect(accent, IRECT(track.L, track.T, track.L + filled, track.B), 2.f);
        // Q is shown with two decimals and depth as a whole percent; %% prints the percent sign.
        if (i == 0)
            iplug::text::Format(text, sizeof text, "%.2f", value(row.param));
        else
            iplug::text::Format(text, sizeof text, "%.0f %%", value(row.param));
        g.DrawText(number, text, IRECT(k.R - 48.f, k.T + row.top, k.R - 10.f, k.T + row.top + 14.f));
    }
}
