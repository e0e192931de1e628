#!/usr/bin/env python3
"""Derives the sine polynomial of LfoKernelBody.h (needs python3-mpmath).

sin (r) = r + r z Q (z) with z = r * r on |r| <= pi / 2 (just over, for the reduction's rounding).
Q is interpolated at the Chebyshev nodes of z, which is close to the best fit; the coefficients are
rounded to doubles and the relative error of the rounded polynomial, evaluated exactly, is printed.
"""
import mpmath as mp

mp.mp.dps = 50
degree = 6
rMax = mp.pi / 2 + mp.mpf("1e-9")
zMax = rMax * rMax


def q (z):
    if z == 0:
        return mp.mpf (-1) / 6
    r = mp.sqrt (z)
    return (mp.sin (r) / r - 1) / z


nodes = [zMax / 2 * (1 + mp.cos (mp.pi * (2 * i + 1) / (2 * (degree + 1)))) for i in range (degree + 1)]
a = mp.matrix ([[n ** j for j in range (degree + 1)] for n in nodes])
b = mp.matrix ([q (n) for n in nodes])
coefficients = [float (c) for c in mp.lu_solve (a, b)]

worst = mp.mpf (0)
for i in range (1, 20001):
    r = rMax * i / 20000
    z = r * r
    p = mp.mpf (0)
    for c in reversed (coefficients):
        p = p * z + mp.mpf (c)
    worst = max (worst, abs ((r + r * z * p) / mp.sin (r) - 1))

for c in coefficients:
    print (repr (c))
print ("largest relative error: 2^%.1f" % float (mp.log (worst, 2)))
print ("pi split:", repr (float (mp.pi)), repr (float (mp.pi - mp.mpf (float (mp.pi)))), "1/pi:", repr (float (1 / mp.pi)))
