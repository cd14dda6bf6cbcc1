"""The Kobu command-line tool and language server, built on the engine `kobuan`."""

__version__ = "0.1.0"
