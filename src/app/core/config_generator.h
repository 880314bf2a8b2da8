#pragma once

class PathManager;

// Builds the core's configuration document and writes it as YAML.
// Not built yet: the core-configuration work fills it.
class ConfigGenerator
{
public:
    explicit ConfigGenerator(PathManager &paths)
        : m_paths(paths)
    {
    }
    static ConfigGenerator &getInstance();

private:
    PathManager &m_paths;
};
