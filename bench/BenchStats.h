// The median of a bench's runs (one slow run on a busy machine moves it
// little) and the time of one run.
#pragma once

#include <QElapsedTimer>
#include <algorithm>
#include <vector>

inline double median(std::vector<double> v)
{
    std::sort(v.begin(), v.end());
    return v.empty() ? 0.0 : v[v.size() / 2];
}

// Milliseconds fn takes.
template <typename Fn> double timeMs(Fn fn)
{
    QElapsedTimer e;
    e.start();
    fn();
    return double(e.nsecsElapsed()) / 1e6;
}
