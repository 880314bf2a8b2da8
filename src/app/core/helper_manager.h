#pragma once

class PathManager;

// Keeps the paths for helper programs. This platform needs no helper copied, so it has no
// operation; start-up logs that it skipped the step.
class HelperManager
{
public:
    explicit HelperManager(PathManager &paths)
        : m_paths(paths)
    {
    }
    static HelperManager &getInstance();

    [[nodiscard]] PathManager &paths() const { return m_paths; }

private:
    PathManager &m_paths;
};
