"""The reader finds the same messages however the stream is cut into reads,
as a pipe may hand over what a client wrote in pieces of any size."""

import random
import sys

from raw_session import frame
from source_tree import ROOT
from test_protocol import hover, malformed_inputs

sys.path.insert(0, str(ROOT / "python"))

from kobu.reader import Message, MessageReader  # noqa: E402

URI = "file:///project/main.kob"


def read(chunks: list[bytes]) -> list:
    reader = MessageReader()
    found = [item for chunk in chunks for item in reader.feed(chunk)]
    rest = reader.close()
    return found if rest is None else [*found, rest]


def test_the_stream_reads_the_same_however_it_is_cut():
    # Each malformed input followed by a valid request, as the server's tests send them.
    cases = [data for _, data, _ in malformed_inputs(URI) if len(data) < 1000]
    stream = b"".join(data + frame(hover(number, URI)) for number, data in enumerate(cases)) + b"Content-Le"
    whole = read([stream])
    numbered = [item.value["id"] for item in whole if isinstance(item, Message) and isinstance(item.value, dict)]
    assert [number for number in numbered if isinstance(number, int)] == list(range(len(cases)))

    generator = random.Random(7)
    for _ in range(300):
        cuts = sorted(generator.sample(range(1, len(stream)), generator.randint(1, 60)))
        pieces = [stream[start:end] for start, end in zip([0, *cuts], [*cuts, len(stream)])]
        assert read(pieces) == whole, cuts
    assert read([stream[i:i + 1] for i in range(len(stream))]) == whole
