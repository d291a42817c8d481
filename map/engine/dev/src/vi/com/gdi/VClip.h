// Polyline clipping to a rectangle.
#pragma once

#include "map/engine/dev/inc/vi/vos/VPointRect.h"

// Clips the segment to the rectangle (all four edges inside, top <= bottom):
// 1 with the visible end points, else 0. Cohen-Sutherland on coordinates
// with 8 fractional bits, computed in 64 bits.
int ClipSegmentByRect(const _kestu_vi::_VPoint& leftTop, const _kestu_vi::_VPoint& rightBottom, const _kestu_vi::_VPoint& from, const _kestu_vi::_VPoint& to,
                      _kestu_vi::_VPoint* outFrom, _kestu_vi::_VPoint* outTo);

// Writes each visible piece of the polyline as its two end points and marks
// each run of invisible segments by one (-1, -1); answers the points written
// when a piece is visible, else 0 (also for null arrays or count < 2). `out`
// must hold 2 x (count - 1) points. The input is left unchanged.
int ClipPolylineByRect(const _kestu_vi::_VPoint& leftTop, const _kestu_vi::_VPoint& rightBottom, const _kestu_vi::_VPoint* points, _kestu_vi::_VPoint* out,
                       int count);

