// Trigonometry for the simulation with the same bits on every processor. The C library picks
// its sin/cos/atan2/hypot per processor (fused multiply-add or not), and their last bit may
// differ between those variants; a replay recorded on one machine must play the same on
// another, so the simulation uses these instead. Plain double arithmetic only (the build keeps
// contraction off), after the classic method of argument reduction by pi/2 in three parts and
// fixed minimax polynomials (errors below one unit in the last place).
#pragma once

namespace k4 {

double DetSin(double x);
double DetCos(double x);
double DetAtan(double x);
double DetAtan2(double y, double x);
double DetHypot(double x, double y);

}  // namespace k4
