# The task queue and the service tasks (none yet).
