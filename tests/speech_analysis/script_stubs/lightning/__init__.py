# Stand-in package for the analysis script's tests.
