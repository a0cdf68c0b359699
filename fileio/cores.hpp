// How many threads "one per core" means for the tool and the package.
#pragma once

namespace rawdev::tool {

// The CPUs this process may run on (its affinity mask, which taskset,
// cgroups' cpusets and containers narrow), at least 1; the machine's count
// where the system does not say.
int usable_cores();

}  // namespace rawdev::tool
