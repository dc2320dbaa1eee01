#pragma once
// The SMOOTHER panel's display: a frequency and level grid, the signal's excess spectrum with a
// falling peak, the Smoother's reduction, the threshold curve of the six nodes and the nodes as
// numbered dots, with a node card for Q and depth. The nodes are edited on it with the mouse; every
// edit reaches the node parameters as a host gesture. Redrawn when a new analyzer reading differs from
// the one drawn, while its peak still falls, and when the nodes, the selection, the card or the delta
// latch change. Main thread.

#include "editor/panels/smoother/NodeControl.h"
#include "dsp/SmootherNode.h"
#include "plugin/SmootherAnalyzerReading.h"

#include <array>
#include <cstdint>
#include <functional>

class SmootherDisplayControl : public smoother_panel::NodeControl {
public:
    using Reading = ombrevallis::plugin::SmootherAnalyzerReading;
    using Node = ombrevallis::dsp::SmootherNode;
    using Nodes = std::array<Node, kNodes>;
    static constexpr int kBands = ombrevallis::plugin::kBandCount;

    enum class Drag { none, move, q, depth, cardQ, cardDepth };

    SmootherDisplayControl(const iplug::igraphics::IRECT& bounds, int firstNodeParam,
                           const iplug::igraphics::IColor& accent, const iplug::igraphics::IText& gridText,
                           const iplug::igraphics::IText& nodeText, int& selectedNode, std::function<Reading()> reading,
                           std::function<bool()> deltaListening);

    void OnMouseDown(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseUp(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDrag(float x, float y, float dX, float dY, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseDblClick(float x, float y, const iplug::igraphics::IMouseMod& mod) override;
    void OnMouseWheel(float x, float y, const iplug::igraphics::IMouseMod& mod, float d) override;
    /// Takes the frame's reading, and the peak falls: once a frame, however often it is drawn.
    void OnFrameBegin() override;
    /// Asks readingKey (a cheap number) whether a new reading came, and only then takes it; dirty when
    /// that reading, the delta latch or the card differ from what the last frame drew, while the peak
    /// would still fall, or as a node control is.
    bool IsDirty() override;
    void Draw(iplug::igraphics::IGraphics& g) override;

    /// The six nodes from their parameters (depth 1: the curve does not depend on it).
    Nodes nodes() const;
    /// The node within 18 px of the point (the nearest; the selected one wins a tie), else -1.
    int nodeAt(float x, float y) const;
    /// The open card's rectangle (meaningful while cardNode >= 0).
    iplug::igraphics::IRECT cardRect() const;

    // Axes of the control's rectangle.
    /// Frequency (Hz) to x: 20 Hz at the left edge, 20 kHz at the right, logarithmic.
    float xOfFrequency(float hz) const;
    /// Level (dB) to y: +15 at the top, 0 at 55 % of the height, -30 at the bottom; held to that
    /// range, and a value that is not a number lies at the bottom.
    float yOfLevel(float db) const;
    /// The inverse of the level axis, not limited to the rectangle.
    float levelOfY(float y) const;

    // Palette.
    const iplug::igraphics::IColor background{255, 15, 15, 15};  // also the fill of an unlit node
    const iplug::igraphics::IColor frequencyGridColor{15, 250, 250, 250};
    const iplug::igraphics::IColor levelGridColor{13, 250, 250, 250};
    const iplug::igraphics::IColor zeroLineColor{36, 250, 250, 250};
    const iplug::igraphics::IColor spectrumFill{23, 250, 250, 250};
    const iplug::igraphics::IColor deltaSpectrumFill{51, 250, 250, 250};
    const iplug::igraphics::IColor spectrumOutline{97, 250, 250, 250};
    const iplug::igraphics::IColor reductionFill{72, 250, 250, 250};
    const iplug::igraphics::IColor reductionOutline{209, 250, 250, 250};
    const iplug::igraphics::IColor unlitRing{128, 250, 250, 250};
    const iplug::igraphics::IColor selectionColor{255, 250, 250, 250};  // also the card's label text
    const iplug::igraphics::IColor litNumber{255, 10, 10, 10};
    const iplug::igraphics::IColor unlitNumber{153, 250, 250, 250};

    iplug::igraphics::IColor accent;  // threshold curve, lit nodes, card slider fills
    iplug::igraphics::IText gridText;
    iplug::igraphics::IText nodeText;
    std::function<Reading()> reading;
    std::function<bool()> deltaListening;
    /// Changes whenever reading() may give something new; empty: the reading is taken every frame.
    std::function<std::uint64_t()> readingKey;
    std::array<float, kBands> peak;  // dB, the falling-peak spectrum

    // Card palette.
    const iplug::igraphics::IColor cardFill{245, 30, 30, 30};
    const iplug::igraphics::IColor cardOutline{56, 250, 250, 250};
    const iplug::igraphics::IColor cardTitle{107, 250, 250, 250};
    const iplug::igraphics::IColor sliderTrack{36, 250, 250, 250};

    // Drag and card state.
    Drag dragKind = Drag::none;
    int dragNode = -1;
    int cardNode = -1;  // -1: no card open
    bool moved = false;
    double startNormalized = 0.0;
    float pressX = 0.f;
    float pressY = 0.f;
    float grabOffsetX = 0.f;
    float grabOffsetY = 0.f;

private:
    /// Starts a drag of a kind on a node: begins the host gestures of the kind's parameters.
    void begin(int node, Drag kind, float y);
    /// Ends the current drag's gestures, in the order they were begun.
    void endDrag();
    /// The parameters a drag kind moves (the second is -1 when there is one).
    std::array<int, 2> dragParams(int node, Drag kind) const;
    iplug::igraphics::IRECT cardRectFor(int node) const;
    /// The slider track of a card row (0 Q, 1 depth), and a pointer's position along it, 0..1.
    iplug::igraphics::IRECT cardTrack(const iplug::igraphics::IRECT& card, int row) const;
    float cardPosition(const iplug::igraphics::IRECT& card, float x) const;
    float levelMid() const;

    void drawGrid(iplug::igraphics::IGraphics& g);
    void drawSpectrum(iplug::igraphics::IGraphics& g, const Reading& r, bool delta);
    void drawReduction(iplug::igraphics::IGraphics& g, const Reading& r);
    void drawCurve(iplug::igraphics::IGraphics& g);
    void drawNodes(iplug::igraphics::IGraphics& g);
    void drawCard(iplug::igraphics::IGraphics& g);

    std::array<float, kBands> drawn{};  // per-frame scratch: the y or the cut of every band
    /// The latest reading, taken anew only when readingKey moved.
    const Reading& latestReading();
    /// Whether the peak of a frame drawn from `r` would differ anywhere from the peak drawn.
    bool peakWouldMove(const Reading& r) const;

    // What this frame draws, taken as it begins.
    Reading frameReading{};
    bool frameDelta = false;
    int frameCard = -1;
    // The latest reading and the key it was taken at.
    Reading taken{};
    std::uint64_t takenKey = 0;
    bool takenOnce = false;
};
