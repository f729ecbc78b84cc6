package rivor.pdf.http;

import java.io.IOException;
import java.nio.ByteBuffer;
import java.nio.channels.SocketChannel;
import java.util.function.BooleanSupplier;

/**
 * Whether the client of a tool request has left, asked now and then while the tool works: a closed
 * connection reads as its end. Once the answer is on its way the connection is no longer read here,
 * because the client may then already be sending its next request on it, and those bytes belong to
 * the HTTP layer (a byte taken from "POST" turns the next request into one for "OST").
 */
final class ClientProbe implements BooleanSupplier {
    private final BooleanSupplier open;
    private final SocketChannel channel;
    private final Runnable closeAfterAnswer;
    private boolean answering;

    /** {@code channel} is null when the connection is not a plain socket; then only {@code open} is asked. */
    ClientProbe(BooleanSupplier open, SocketChannel channel, Runnable closeAfterAnswer) {
        this.open = open;
        this.channel = channel;
        this.closeAfterAnswer = closeAfterAnswer;
    }

    @Override
    public synchronized boolean getAsBoolean() {
        if (!open.getAsBoolean()) return true;
        if (channel == null) return false;
        if (!channel.isOpen()) return true;
        if (answering || channel.isBlocking()) return false;
        try {
            int n = channel.read(ByteBuffer.allocate(1));
            // a client that sends before it has its answer loses that byte: the connection ends with the answer
            if (n > 0) closeAfterAnswer.run();
            return n < 0;
        } catch (IOException e) {
            return true;
        }
    }

    /** Called before the answer (or the refusal) starts; from then on the connection is left alone. */
    synchronized void answering() {
        answering = true;
    }
}
