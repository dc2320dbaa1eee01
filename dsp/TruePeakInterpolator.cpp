#include "dsp/TruePeakInterpolator.h"

#include <cmath>
#include <cstddef>
#include <utility>

namespace fernhollow::dsp {

namespace {

// Band limit of the signal model the interpolator is designed for, rad per sample.
constexpr double kModelBand = 2.748893571891069;   // 0.875 pi
constexpr double kModelPower = 2.748893574639963;  // lag-0 autocorrelation; a touch high: well-posed

}  // namespace

TruePeakInterpolator::Rows TruePeakInterpolator::design() {
    Rows rows{};
    constexpr int n = kTaps;
    const auto autocorrelation = [](double k) { return k == 0.0 ? kModelPower : std::sin(kModelBand * k) / k; };
    for (int r = 0; r < kPhases; ++r) {
        const double f = (r + 1) / 4.0;
        // Normal equations of the best linear estimate of the point 16 - f from 32 samples.
        std::array<std::array<double, n>, n> a{};
        std::array<double, n> rhs{};
        for (int i = 0; i < n; ++i) {
            for (int j = 0; j < n; ++j) a[i][j] = autocorrelation(static_cast<double>(i - j));
            rhs[i] = autocorrelation(i + f - 16.0);
        }
        // Gaussian elimination with partial pivoting.
        for (int col = 0; col < n; ++col) {
            int pivot = col;
            for (int row = col + 1; row < n; ++row)
                if (std::fabs(a[row][col]) > std::fabs(a[pivot][col])) pivot = row;
            std::swap(a[col], a[pivot]);
            std::swap(rhs[col], rhs[pivot]);
            for (int row = col + 1; row < n; ++row) {
                const double factor = a[row][col] / a[col][col];
                for (int k = col; k < n; ++k) a[row][k] -= factor * a[col][k];
                rhs[row] -= factor * rhs[col];
            }
        }
        std::array<double, n> h{};
        for (int i = n - 1; i >= 0; --i) {
            double acc = rhs[i];
            for (int j = i + 1; j < n; ++j) acc -= a[i][j] * h[j];
            h[i] = acc / a[i][i];
        }
        double sum = 0.0;
        for (double v : h) sum += v;
        // Unit gain at DC; reversed so that the row applies to a window ordered oldest first.
        for (int k = 0; k < n; ++k)
            rows[static_cast<std::size_t>(r)][static_cast<std::size_t>(k)] =
                static_cast<float>(h[static_cast<std::size_t>(n - 1 - k)] / sum);
    }
    return rows;
}

}  // namespace fernhollow::dsp
