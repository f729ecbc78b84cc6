package rivor.pdf.http;

import com.fasterxml.jackson.annotation.JsonValue;
import com.fasterxml.jackson.core.JsonGenerator;
import com.fasterxml.jackson.core.JsonParser;
import com.fasterxml.jackson.core.JsonToken;
import com.fasterxml.jackson.databind.BeanDescription;
import com.fasterxml.jackson.databind.JavaType;
import com.fasterxml.jackson.databind.JsonSerializer;
import com.fasterxml.jackson.databind.SerializationConfig;
import com.fasterxml.jackson.databind.ObjectMapper;
import com.fasterxml.jackson.databind.SerializerProvider;
import com.fasterxml.jackson.databind.module.SimpleModule;
import com.fasterxml.jackson.databind.module.SimpleSerializers;
import com.fasterxml.jackson.databind.ser.std.ToStringSerializer;
import java.io.IOException;
import java.util.ArrayList;
import java.util.Collection;
import java.util.LinkedHashMap;
import java.util.List;
import java.util.Map;

/** JSON answers (ordered objects) and the one JSON input the tools take: a list of texts. */
public final class Json {
    private static final ObjectMapper MAPPER = new ObjectMapper().registerModule(answers());

    private Json() {}

    public static Obj object() {
        return new Obj();
    }

    /** An ordered JSON object under construction. */
    public static final class Obj {
        private final Map<String, Object> map = new LinkedHashMap<>();

        public Obj put(String key, Object value) {
            map.put(key, value);
            return this;
        }

        @JsonValue
        public Map<String, Object> map() {
            return map;
        }

        @Override
        public String toString() {
            return write(this);
        }
    }

    public static String write(Object v) {
        try {
            return MAPPER.writeValueAsString(v);
        } catch (IOException e) {
            throw new IllegalStateException("Cannot write the answer as JSON: " + e.getMessage(), e);
        }
    }

    private static SimpleModule answers() {
        PlainValues serializers = new PlainValues();
        serializers.addSerializer(Double.class, new Decimal<>());
        serializers.addSerializer(Float.class, new Decimal<>());
        SimpleModule module = new SimpleModule("rivor-answers");
        module.setSerializers(serializers);
        return module;
    }

    /** Values that are not JSON's own (texts, numbers, booleans, lists, maps) are written as their text. */
    private static final class PlainValues extends SimpleSerializers {
        @Override
        public JsonSerializer<?> findSerializer(SerializationConfig config, JavaType type, BeanDescription desc) {
            Class<?> c = type.getRawClass();
            boolean own = c.isPrimitive() || c.isArray() || CharSequence.class.isAssignableFrom(c)
                    || Number.class.isAssignableFrom(c) || c == Boolean.class || Map.class.isAssignableFrom(c)
                    || Collection.class.isAssignableFrom(c) || c == Obj.class || c == Object.class;
            return own ? super.findSerializer(config, type, desc) : ToStringSerializer.instance;
        }
    }

    /**
     * Decimals as the interface has always read them: whole values without a fraction, the others
     * with the digits of their double value; values that are not finite become null.
     */
    private static final class Decimal<T extends Number> extends JsonSerializer<T> {
        @Override
        public void serialize(T value, JsonGenerator gen, SerializerProvider provider) throws IOException {
            double d = value.doubleValue();
            if (!Double.isFinite(d)) gen.writeNull();
            else if (d == Math.rint(d) && Math.abs(d) < 1e15) gen.writeNumber((long) d);
            else gen.writeNumber(String.valueOf(d));
        }
    }

    /**
     * Reads a JSON list whose items are texts or numbers (numbers are kept as their text).
     * Returns null when the text is not such a list. Read token by token: nesting costs nothing.
     */
    public static List<String> readTextList(String text) {
        if (text == null) return null;
        List<String> out = new ArrayList<>();
        try (JsonParser p = MAPPER.getFactory().createParser(text)) {
            if (p.nextToken() != JsonToken.START_ARRAY) return null;
            for (JsonToken t = p.nextToken(); t != JsonToken.END_ARRAY; t = p.nextToken()) {
                if (t != JsonToken.VALUE_STRING && t != JsonToken.VALUE_NUMBER_INT && t != JsonToken.VALUE_NUMBER_FLOAT) {
                    return null;
                }
                out.add(p.getText());
            }
            return p.nextToken() == null ? out : null;
        } catch (IOException | RuntimeException e) {
            return null;
        }
    }
}
