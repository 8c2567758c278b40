// The fixed key container of the fuzz targets: a fresh home of their own,
// holding the test key made at build time.
#pragma once

#include <string>

// Makes the home, points HOME at it and returns its path; removed at exit.
std::string UseFixedContainer();
