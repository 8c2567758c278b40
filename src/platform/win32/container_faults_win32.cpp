// The platform keeps its key containers itself: nothing of theirs is ours to name or mend.
#include "platform/container_faults.h"

std::optional<ContainerFault> FindContainerFault() { return std::nullopt; }
