// The socket server and the agent controller run inside the application; their sources
// join this target as they are written.
